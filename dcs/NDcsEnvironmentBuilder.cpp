/*
 * Turns an options block into the settings one link starts with. Each role function writes its
 * fixed identity, copies the connection and initialisation ids, then picks either a network
 * address with its port or a serial device path. Both end in AddOffers, which reads the connection
 * id back from the environment, so that id has to be stored before the call.
 */
#include "dcs/NDcsEnvironmentBuilder.h"

#include "dcs/NDcsOptions.h"
#include "dcs/NDcsParser.h"

namespace {

// Connection ids the list does not offer that older settings files may hold; they
// stand for serial lines.
constexpr int CONNECTION_SERIAL_Q2 = 6;
constexpr int CONNECTION_SERIAL_Q5 = 7;

bool IsSerialConnection(int connection)
{
    return connection == NDcsOptions::CONNECTION_SERIAL || connection == CONNECTION_SERIAL_Q2 ||
           connection == CONNECTION_SERIAL_Q5;
}

} // namespace

// Appends to both lists without clearing them: configuring the same environment twice would leave
// each trace format and each label in it twice.
void NDcsEnvironmentBuilder::AddOffers(NDcsEnvironment* environment, const NDcsOptions& options)
{
    const int connection = environment->mConnectionType;
    // These two ids offer a single format built from the options' format id and fixed values, in
    // place of the options' list.
    if (connection == CONNECTION_SERIAL_Q2 || connection == CONNECTION_SERIAL_Q5) {
        environment->mTraceFormats.push_back(NDcsTrcfmtStruct{options.mTrcfmt.GetId(), 400, 'E', 'B'});
    } else {
        for (const NDcsTrcfmtStruct& format : options.GetOfferedTraceFormats()) {
            environment->mTraceFormats.push_back(format);
        }
    }
    for (const std::string& label : NDcsParser::TracerDefRecords()) {
        environment->mDefinitionLabels.push_back(label);
    }
}

void NDcsEnvironmentBuilder::ConfigureForDeviceRole(NDcsEnvironment* environment, const NDcsOptions& options,
                                                    bool simulation)
{
    environment->mRoleType = NDcsOptions::ROLE_DEVICE;
    environment->mDev = "TRC";
    environment->mVen = "QTV";
    environment->mConnectionType = options.mConnection.GetId();
    environment->mINitType = options.mInitialization.GetId();
    const int connection = environment->mConnectionType;
    if (connection == NDcsOptions::CONNECTION_LOCAL || connection == NDcsOptions::CONNECTION_REMOTE) {
        environment->mAddress = options.mIpAddress.GetValue();
        // The environment keeps the port as decimal text, so the number is converted here.
        environment->mPort = std::to_string(options.mPort.GetValue());
    } else if (IsSerialConnection(connection)) {
        environment->mAddress = simulation ? options.mSimulationSerialPort.GetValue() : SERIAL_DEVICE;
        environment->mSerialPortSetting.mBaud = options.mBaudRate.GetId();
    } else {
        // Any id that is neither network nor serial, such as None or Auto-Connect, drops an
        // address and port left from an earlier configuration.
        environment->mAddress.clear();
        environment->mPort.clear();
    }
    AddOffers(environment, options);
}

void NDcsEnvironmentBuilder::ConfigureForHostRole(NDcsEnvironment* environment, const NDcsOptions& options,
                                                  bool simulation)
{
    environment->mRoleType = NDcsOptions::ROLE_HOST;
    environment->mDev = "TRC";
    environment->mVen = "QTV";
    environment->mModel = "ZDR";
    environment->mModelName = "Zandor";
    environment->mSerialNumber = options.mSerialNumber.GetValue();
    environment->mJobFolder = JOB_FOLDER;
    environment->mJobExtension = JOB_EXTENSION;
    environment->mConnectionType = options.mConnection.GetId();
    environment->mINitType = options.mInitialization.GetId();
    environment->mSerialPortSetting.mBaud = options.mBaudRate.GetId();
    // The port type chooses between serial and network here, while the device role goes by the
    // connection id. AddOffers still goes by the connection id in both roles.
    if (options.mConnectionPortType.GetId() == NDcsOptions::PORT_SERIAL) {
        const bool usb = options.GetType() == DCS_OPTIONS_USB_SERIAL;
        // Simulation wins over the USB choice: the USB device is used only when simulation is off
        // and the options are of the USB serial type.
        environment->mAddress =
            simulation ? options.mSimulationSerialPort.GetValue() : usb ? USB_SERIAL_DEVICE : SERIAL_DEVICE;
    } else {
        environment->mAddress = options.mIpAddress.GetValue();
        environment->mPort = std::to_string(options.mPort.GetValue());
    }
    AddOffers(environment, options);
}
