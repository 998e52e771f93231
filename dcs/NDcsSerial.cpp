/*
 * Builds, opens and configures a serial port on the two streams inherited from NDcsIo, so that
 * code using this transport's streams shares them with the port.
 */
#include "dcs/NDcsSerial.h"

#include "dcs/NDcsElement.h"

NDcsSerial::NDcsSerial(const NDcsEnvironment& environment) : NDcsIo(environment)
{
    mSerialPort = std::make_shared<NUtils::NSerialPort>(mEnvironment.mAddress, mInputStream, mOutputStream);
    mSerialPort->mIdleSleepMs = IDLE_SLEEP_MS;
    mSerialPort->Resume();
    mSerialPort->mLogData.store(true);
    mSerialPort->Open();
    mSerialPort->SetPortSetting(mEnvironment.mSerialPortSetting);
}

NDcsSerial::~NDcsSerial()
{
    NDcsElement::Echo("~NDcsSerial");
    mSerialPort.reset();
}
