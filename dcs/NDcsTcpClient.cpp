/*
 * Logs the end of the client; the connection work is inherited.
 */
#include "dcs/NDcsTcpClient.h"

#include "dcs/NDcsElement.h"

NDcsTcpClient::~NDcsTcpClient()
{
    NDcsElement::Echo("~NDcsTcpClient() ");
}
