#include "app/SystemZDR.h"

#include "cycle/MACHINE_STARTUP.h"
#include "cycle/NCycleMachineServices.h"
#include "cycle/NCycleState.h"
#include "cycle/NJobStates.h"
#include "cycle/NServiceStateMakers.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "cycle/NTracerCycleStatus.h"
#include "app/SystemZDR_Language.h"
#include "hmi/HmiCycleInterface.h"
#include "hmi/HmiToParamBroker.h"
#include "hmi/NUxField.h"
#include "hmi/ParamToHmiBroker.h"
#include "job/NTray.h"
#include "libhmi/connector/KervantaServiceException.h"
#include "libhmi/connector/UxConnector.h"
#include "machine/NMachine.h"
#include "machine/NSystemOperations.h"
#include "machine/NUserManagement.h"
#include "pages/PageAdvCalibration.h"
#include "pages/PageBackupRestore.h"
#include "pages/PageBirdView.h"
#include "pages/PageCalibration.h"
#include "pages/PageCounters.h"
#include "pages/PageCycleHostLinks.h"
#include "pages/PageCycleMessage.h"
#include "pages/PageCyclePreferences.h"
#include "pages/PageDiagnostics.h"
#include "pages/PageExit.h"
#include "pages/PageHome.h"
#include "pages/PageLogFiles.h"
#include "pages/PageMaintenance.h"
#include "pages/PageProduction.h"
#include "pages/PageSoftwareUpdate.h"
#include "pages/PageSupport.h"
#include "pages/PageVerification.h"
#include "params/NDynamicSetupSystem.h"
#include "params/NSetupSaveReport.h"
#include "params/NSetupSystem.h"
#include "process/NLensToolSelection.h"
#include "tracer/TracerRecords.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using Kervanta::Services::Connector::KervantaServiceSettings;
using Kervanta::Services::Ventrel::UxConnector;

void SystemZDR_Language::DefineText()
{
    SetText("ERR_NO_MACHINE", "The machine was not built; this start-up stage cannot run.");
    SetText("ERR_NO_TRAY", "The job tray was not built; this start-up stage cannot run.");
    SetText("ERR_NO_CYCLE", "The cycle was not built; the HMI cannot be assembled.");
}

namespace {

void Require(bool present, const char* key)
{
    if (!present) {
        throw NUtils::NWException(NUtils::NWStringID(TracerText::ClassOf<SystemZDR_Language>(), key));
    }
}

// The value record of a page's command widget, as the widget itself builds it.
UxString CommandString(const char* prefix, const NStringParam& command)
{
    return NUxField::String(command.GetValue(), NUxField::WidgetId(prefix, command) + NUxField::VALUE);
}

void FillLensTypes(NJob::NLens& lens)
{
    lens.DCSLType.ClearItems();
    lens.DCSLType.AddItem("Single Vision", "", 1);
    lens.DCSLType.AddItem("Bifocal/Trifocal", "", 2);
    lens.DCSLType.AddItem("Progressive", "", 4);
    lens.DCSLType.GoToID(1);
}

} // namespace

// What CreateUI builds, in the order it builds it. The members are destroyed in the
// reverse order, so the pages go before the cycle interface they were built on.
struct SystemZDR::Hmi {
    // Built here and nowhere else; ReleaseUI takes it down before the pages go.
    std::shared_ptr<ParamToHmiBroker> mOutput;
    std::unique_ptr<HmiCycleInterface> mInterface;
    std::unique_ptr<PageCycleHostLinks> mHostLinks;
    std::unique_ptr<PageCycleMessage> mCycleMessage;
    std::unique_ptr<PageProduction> mProduction;
    std::unique_ptr<PageHome> mHome;
    std::unique_ptr<PageDiagnostics> mDiagnostics;
    std::unique_ptr<PageMaintenance> mMaintenance;
    std::unique_ptr<PageCounters> mCounters;
    std::unique_ptr<PageBackupRestore> mBackupRestore;
    std::unique_ptr<PageCalibration> mCalibration;
    std::unique_ptr<PageVerification> mVerification;
    std::unique_ptr<PageLogFiles> mLogFiles;
    std::unique_ptr<PageCyclePreferences> mCyclePreferences;
    std::unique_ptr<PageAdvCalibration> mAdvCalibration;
    std::unique_ptr<PageExit> mExit;
    std::unique_ptr<PageBirdView> mBirdView;
    std::unique_ptr<PageSupport> mSupport;
    std::unique_ptr<PageSoftwareUpdate> mSoftwareUpdate;
    UxPage mConnectionLost;
    // Last: its reader thread hands input to the input broker, which feeds the pages.
    std::unique_ptr<UxConnector> mConnector;
};

SystemZDR::SystemZDR() = default;

SystemZDR::~SystemZDR()
{
    // The cycle ends first: a state that still asks the operator or shows a value finds
    // the pages and the link it does that through, and ends as the program does instead
    // of failing for want of them.
    if (mCycle) {
        mCycle->EndThread();
    }
    // Then the link to the UX server: nothing may reach a page or the cycle from
    // outside while they are taken down.
    ReleaseUI();
    if (!NSetupSystem::IsShutDown()) {
        NSetupSystem::ShutDown();
    }
    // The dynamic files' last changes too, while their owners below still hold them.
    NDynamicSetupSystem::ShutDown();
    // The savers have written for the last time: a file still failing has lost its
    // change, and the operator's last chance to hear it is this line.
    NSetupSaveReport::Get().TellUnsavedAtEnd();
    // Its thread holds the cycle's message and status.
    NTracerCycleHostInstance::DropInstance();
    mCycle.reset();
    mStatus = nullptr;
    // Made on first use and kept in a static: it must leave the setup system while
    // that still exists, not at exit after it.
    NUserManagement::ResetInstance();
    mRightToolSelection.reset();
    mLeftToolSelection.reset();
    mTray.reset();
    mMachineServices.reset();
    mMachine.reset();
    mSystemOperations.reset();
    NDynamicSetupSystem::Destroy();
}

void SystemZDR::ReleaseUI()
{
    if (!mHmi) {
        return;
    }
    // The link first, in its order, then the pages that its input reached.
    ParamToHmiBroker::TearDownHmi(mHmi->mConnector);
    mHmi.reset();
}

void SystemZDR::CreateMachine()
{
    std::printf("Create Machine \n");
    std::fflush(stdout);
    mMachine = std::make_unique<NMachine>();
    std::printf("create system operations \n");
    std::fflush(stdout);
    mSystemOperations = std::make_unique<NSystemOperations>(mMachine.get());
    mMachineServices = std::make_unique<NCycleMachineServices>(*mMachine);
    // The first start hashes the factory access codes, each with a large work area of
    // its own: done here, while nothing draws yet, that area never adds to the pages'
    // pictures at the peak of the start-up.
    NUserManagement::GetInstance();
}

void SystemZDR::CreateTray()
{
    try {
        Require(mMachine != nullptr, "ERR_NO_MACHINE");
        mTray = std::make_unique<NJob::NTray>();
        FillLensTypes(mTray->RightLens);
        FillLensTypes(mTray->LeftLens);
        NToolStore* store = &mMachine->mProcessData.mToolStore;
        mRightToolSelection = std::make_unique<NLensToolSelection>(store, &mTray->RightLens.Material,
                                                                   &mTray->Frame.RightEye.mEdgeStyle.Type);
        mLeftToolSelection = std::make_unique<NLensToolSelection>(store, &mTray->LeftLens.Material,
                                                                  &mTray->Frame.LeftEye.mEdgeStyle.Type);
        mTray->Frame.RightEye.SetToolSelection(mRightToolSelection.get());
        mTray->Frame.LeftEye.SetToolSelection(mLeftToolSelection.get());
        mTray->ClearData(true);
    } catch (const NUtils::NWException& error) {
        std::printf("NTray construction not working because:\n");
        error.DebugPrint();
        mTray.reset();
    } catch (const std::exception& error) {
        std::printf("NTray construction caught std exception: %s", error.what());
        mTray.reset();
    } catch (...) {
        std::printf("NTray construction caught unknown exception:\n");
        mTray.reset();
    }
    std::fflush(stdout);
}

void SystemZDR::CreateCycle()
{
    Require(mMachine != nullptr, "ERR_NO_MACHINE");
    Require(mTray != nullptr, "ERR_NO_TRAY");
    std::printf("Create Cycle \n");
    std::fflush(stdout);
    auto status = std::make_unique<NTracerCycleStatus>(mMachine->mPreferences.get());
    status->mCurrentJob = mTray.get();
    NTracerCycleStatus* statusPointer = status.get();
    NTracerCycleHostInstance* hostInstance = NTracerCycleHostInstance::GetInstance();
    NJobStates::Register(statusPointer->GetStateCatalog());
    NServiceStateMakers::RegisterIn(statusPointer->GetStateCatalog());
    auto first = std::make_unique<NTracerCycleStates::MACHINE_STARTUP>(statusPointer, mMachineServices.get(),
                                                                       hostInstance);
    first->SetSetupRecovery(mSetupRecovery);
    mCycle = std::make_unique<NTracerCycle>(std::move(status), std::move(first), mMachineServices.get());
    mStatus = statusPointer;
    hostInstance->SetMessage(&mCycle->GetMessage());
    hostInstance->SetStatus(mStatus);
    hostInstance->SetMachine(mMachineServices.get());
}

void SystemZDR::CreateUI(const KervantaServiceSettings& broker, int passMs, const std::atomic<bool>* stop)
{
    BuildUI(broker);
    RunHeartbeatLoop(passMs, stop);
}

void SystemZDR::BuildUI(const KervantaServiceSettings& broker)
{
    Require(mCycle != nullptr, "ERR_NO_CYCLE");
    std::printf("Create UI \n");
    std::fflush(stdout);
    for (NJob::NLens* lens : {&mStatus->mCurrentJob->RightLens, &mStatus->mCurrentJob->LeftLens}) {
        mMachine->mProcessData.CheckHasBeenLoaded();
        mMachine->mProcessData.mMaterialLibrary.UpdateMaterialList(&lens->Material);
    }

    // First, so that whatever is built from here on is taken down by ReleaseUI.
    mHmi = std::make_unique<Hmi>();
    Hmi& hmi = *mHmi;
    HmiToParamBroker::GetInstance()->Resume();
    hmi.mOutput = ParamToHmiBroker::Create();
    hmi.mOutput->Resume();
    NTracerCycle* cycle = mCycle.get();
    NMachine* machine = mMachine.get();
    hmi.mInterface = std::make_unique<HmiCycleInterface>(cycle);
    hmi.mInterface->SetMessagePoster([cycle](NCycleMessage& message) {
        cycle->RunOnCycle([&message](NCycleState& current) { current.SendCycleMessage(message); });
    });
    HmiCycleInterface* interface = hmi.mInterface.get();
    NCycleMessage* message = &cycle->GetMessage();
    hmi.mHostLinks = std::make_unique<PageCycleHostLinks>(*cycle, *NTracerCycleHostInstance::GetInstance());

    hmi.mCycleMessage = std::make_unique<PageCycleMessage>(message, interface);
    hmi.mProduction = std::make_unique<PageProduction>(machine, mStatus, interface);
    hmi.mProduction->Resume();
    hmi.mHome = std::make_unique<PageHome>(machine, cycle);
    hmi.mHome->CreatePage();
    hmi.mDiagnostics = std::make_unique<PageDiagnostics>(machine);
    hmi.mMaintenance = std::make_unique<PageMaintenance>();
    std::printf("PageCounters\n");
    hmi.mCounters = std::make_unique<PageCounters>(machine);
    std::printf("PageBackupRestore\n");
    hmi.mBackupRestore = std::make_unique<PageBackupRestore>(machine, interface);
    hmi.mCalibration = std::make_unique<PageCalibration>();
    hmi.mVerification = std::make_unique<PageVerification>(interface);
    hmi.mLogFiles = std::make_unique<PageLogFiles>();
    std::printf("CyclePreferences\n");
    hmi.mCyclePreferences =
        std::make_unique<PageCyclePreferences>(machine, mStatus, message, interface, hmi.mHostLinks.get());
    hmi.mCyclePreferences->CreatePage();
    std::printf("After CyclePreferences\n");
    hmi.mAdvCalibration = std::make_unique<PageAdvCalibration>(machine, mStatus);
    hmi.mExit = std::make_unique<PageExit>(interface);
    hmi.mBirdView = std::make_unique<PageBirdView>(mStatus);
    hmi.mSupport = std::make_unique<PageSupport>();
    hmi.mSoftwareUpdate = std::make_unique<PageSoftwareUpdate>(machine, interface);

    UxPageMessage lost;
    lost.__set_text(NUxField::String("No/Lost Connection to main application"));
    hmi.mConnectionLost.__set_id(CONNECTION_LOST_PAGE);
    hmi.mConnectionLost.__set_pageMessage(lost);

    std::printf("Create Connector \n");
    std::fflush(stdout);
    // Built without its link: the broker may start after the program (a normal boot
    // order on the instrument), and the machine must run meanwhile. The heartbeat loop
    // goes on trying, with the connector's back-off.
    // The connector's lines join the program's own: its log, and its console as before.
    using Kervanta::Services::Connector::KervantaServiceLog;
    KervantaServiceSettings settings = broker;
    settings.mLog = [console = KervantaServiceLog::ToStream(stdout)](KervantaServiceLog::LEVEL level,
                                                                     const std::string& line) {
        NLog::Log("UxConnector", NLog::LOG_UI,
                  level >= KervantaServiceLog::WARNING ? NLog::LOG_LEVEL_1 : NLog::LOG_LEVEL_2, "%s", line.c_str());
        console(level, line);
    };
    hmi.mConnector = std::make_unique<UxConnector>(settings, UxConnector::ConnectLater());
    // After a broken link was rebuilt the UX server may have lost what was published:
    // the main thread publishes it again (the handler runs on whichever thread's send
    // rebuilt the link, which must not publish pages itself).
    hmi.mConnector->SetReconnectHandler([this] { mRepublishWanted.store(true); });
    PublishStartup();

    NUserManagement* users = NUserManagement::GetInstance();
    users->mUserLevel.mChanged.store(true);
    users->mUserLevel.NotifyObservers(nullptr);

    std::printf("Start Cycle\n");
    std::fflush(stdout);
    cycle->Resume();
    std::printf("UI started Init, %d vs %d\n", static_cast<int>(reinterpret_cast<const int8_t*>(&setup)[0]),
                static_cast<int>(reinterpret_cast<const int8_t*>(&unpackedSetup)[0]));
    std::fflush(stdout);
}

bool SystemZDR::PublishStartup()
{
    Hmi& hmi = *mHmi;
    try {
        // The link first: while there is no broker nothing is half published.
        hmi.mConnector->service.Connect();
        PublishAll();
        hmi.mConnector->RegisterHeartbeat(HEARTBEAT);
        // Values shown meanwhile waited in the output broker: they follow the pages.
        hmi.mOutput->SetConnector(hmi.mConnector.get());
        hmi.mConnector->service.RegisterMessageConsumer(HmiToParamBroker::GetInstance());
    } catch (const Kervanta::Services::Connector::KervantaServiceException& error) {
        if (!mWaitingForBroker) {
            NLogSource log("SystemZDR");
            NLog::Log(&log, NLog::LOG_UI, NLog::LOG_LEVEL_1,
                      "No link to the broker yet (%s): the machine runs and the link is tried again",
                      error.GetMessage().c_str());
            std::printf("No link to the broker yet (%s): the machine runs and the link is tried again\n",
                        error.GetMessage().c_str());
            std::fflush(stdout);
        }
        mWaitingForBroker = true;
        return false;
    }
    if (mWaitingForBroker) {
        NLogSource log("SystemZDR");
        NLog::Log(&log, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Broker link up: the HMI is published");
        std::printf("Broker link up: the HMI is published\n");
        std::fflush(stdout);
    }
    mWaitingForBroker = false;
    mStartupPublished = true;
    return true;
}

void SystemZDR::RepublishAfterReconnect()
{
    std::printf("Broker link rebuilt: publishing the pages again\n");
    std::fflush(stdout);
    PublishAll();
    // A UX server that restarted with the broker lost the registration too; the count
    // starts again at 0 and the pulse goes on once per beat.
    mHmi->mConnector->RegisterHeartbeat(HEARTBEAT);
    // The pages carry the values they were built with: what changed since follows.
    mHmi->mOutput->PublishEveryValueAgain();
    mRepublished.fetch_add(1);
}

void SystemZDR::PublishAll()
{
    Hmi& hmi = *mHmi;
    UxConnector& connector = *hmi.mConnector;
    std::printf("Publish Global Vars\n");
    std::fflush(stdout);
    UxString currentPage = NUxField::String(FIRST_PAGE, CURRENT_PAGE_URI);
    connector.PublishString(&currentPage);
    UxString command = NUxField::String("", COMMAND_URI);
    connector.PublishString(&command);

    std::vector<UxString> commands;
    commands.push_back(NUxField::String(hmi.mProduction->mCommand.GetValue(), hmi.mProduction->GetCommandUri()));
    commands.push_back(CommandString(PageCycleMessage::PREFIX, hmi.mCycleMessage->mResponse));
    commands.push_back(CommandString(PageBackupRestore::PREFIX, hmi.mBackupRestore->Command));
    commands.push_back(hmi.mCounters->CommandValue());
    commands.push_back(CommandString(PageCyclePreferences::PREFIX, hmi.mCyclePreferences->GetCommand()));
    commands.push_back(CommandString(PageAdvCalibration::PREFIX, hmi.mAdvCalibration->GetCommand()));
    commands.push_back(CommandString(PageExit::PREFIX, hmi.mExit->mCommand));
    commands.push_back(hmi.mLogFiles->CommandValue());
    commands.push_back(NUxField::String("", hmi.mHome->Record().pageHome.userMgmt.buttonOk.value_URI));
    commands.push_back(hmi.mSupport->CommandValue());
    commands.push_back(CommandString(PageSoftwareUpdate::PREFIX, hmi.mSoftwareUpdate->Command));
    commands.push_back(CommandString(PageHome::PREFIX, hmi.mHome->mCommand));
    for (UxString& value : commands) {
        connector.PublishString(&value);
    }

    std::printf("SetCurrentPageURI\n");
    std::fflush(stdout);
    connector.SetCurrentPageURI(CURRENT_PAGE_URI);

    std::printf("Publish Pages\n");
    std::fflush(stdout);
    std::vector<UxPage> pages;
    pages.push_back(hmi.mHome->Record());
    pages.push_back(hmi.mProduction->Record());
    pages.push_back(*hmi.mDiagnostics);
    pages.push_back(hmi.mCycleMessage->Record());
    pages.push_back(*hmi.mMaintenance);
    pages.push_back(hmi.mCounters->Record());
    pages.push_back(*hmi.mBackupRestore);
    pages.push_back(*hmi.mCalibration);
    pages.push_back(*hmi.mVerification);
    pages.push_back(hmi.mLogFiles->Record());
    pages.push_back(*hmi.mCyclePreferences);
    pages.push_back(*hmi.mAdvCalibration);
    pages.push_back(hmi.mBirdView->Record());
    pages.push_back(hmi.mExit->Record());
    pages.push_back(hmi.mSupport->Record());
    pages.push_back(*hmi.mSoftwareUpdate);
    pages.push_back(hmi.mConnectionLost);
    for (UxPage& page : pages) {
        connector.PublishPage(&page);
    }
}

std::string SystemZDR::HeartbeatFailure(const std::exception& error)
{
    using Kervanta::Services::Connector::KervantaServiceException;
    const auto* service = dynamic_cast<const KervantaServiceException*>(&error);
    if (service == nullptr || service->GetErrorId() != KervantaServiceException::NOT_CONNECTED) {
        return error.what();
    }
    // The refusal of a link that was never there or was torn down names no cause;
    // the back-off's names the attempt that failed.
    const std::string bare = "Not Connected to AMQP Server";
    return service->GetMessage() == bare ? "no link to the broker" : "no link to the broker (" + service->GetMessage() + ")";
}

void SystemZDR::RunHeartbeatLoop(int passMs, const std::atomic<bool>* stop)
{
    NLogSource log("SystemZDR");
    // A broker that is away fails pass after pass: the first failure of a run is
    // told, and then the pass that works again, with how many failed.
    int failedPasses = 0;
    for (int pass = 1;; ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(passMs));
        if (stop != nullptr && stop->load()) {
            NLog::Log(&log, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Stop requested: the system shuts down");
            std::printf("Stop requested: the system shuts down\n");
            std::fflush(stdout);
            return;
        }
        // A broken broker link must not end the program: the connector rebuilds it
        // on the next send, and the pages follow.
        const bool pulse = pass % PULSE_EVERY_PASSES == 0;
        bool republish = false;
        try {
            if (!mStartupPublished) {
                // Until the broker is there the start-up's publication is tried each
                // pass; the connector's back-off decides when a connect is attempted.
                PublishStartup();
                continue;
            }
            // The link first: a pulse that rebuilt it would reach the UX server before
            // the heartbeat's registration, which the rebuilt link's republication sends.
            if (pulse) {
                mHmi->mConnector->service.Connect();
            }
            republish = mRepublishWanted.exchange(false);
            if (republish) {
                RepublishAfterReconnect();
            }
            if (pulse) {
                mHmi->mConnector->PulseHeartbeat(HEARTBEAT);
            }
            if ((pulse || republish) && failedPasses > 0) {
                NLog::Log(&log, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Heartbeat passes work again, %d failed before",
                          failedPasses);
                std::printf("Heartbeat passes work again, %d failed before\n", failedPasses);
                std::fflush(stdout);
                failedPasses = 0;
            }
            continue;
        } catch (const std::exception& error) {
            if (failedPasses++ == 0) {
                const std::string failure = HeartbeatFailure(error);
                NLog::Log(&log, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Heartbeat pass failed: %s", failure.c_str());
                std::printf("Heartbeat pass failed: %s\n", failure.c_str());
                std::fflush(stdout);
            }
        } catch (...) {
            if (failedPasses++ == 0) {
                NLog::Log(&log, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Heartbeat pass failed");
            }
        }
        // What did not get through is tried again on the next pass.
        if (republish) {
            mRepublishWanted.store(true);
        }
    }
}
