/*
 * Loads a whole file in binary mode and passes its bytes to the input stream in one write, under
 * the stream's lock.
 */
#include "dcs/NDcsFile.h"

#include "utils/NFileReader.h"
#include "utils/NStreamLock.h"

void NDcsFile::Read(const std::string& path)
{
    NFileReader reader(path, NFileReader::BINARY);
    reader.Open();
    if (!reader.IsOpen()) {
        return;
    }
    const std::string bytes = reader.ToString();
    const NUtils::NStreamLock hold(*mInputStream);
    mInputStream->Write(bytes);
}
