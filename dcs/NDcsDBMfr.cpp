/*
 * Builds the list of a manufacturer's models by reading the frame files in its folder.
 * CreateModels takes the files from ListFiles, splits each with ReadLines and picks the model out
 * with ValueOfLine. The last two and SameText are static, because the models use them in the same
 * way to find their eye sizes.
 */
#include "dcs/NDcsDBMfr.h"

#include "utils/NFileReader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

NDcsDBMfr::NDcsDBMfr(const std::string& databaseFolder, std::string name)
    : NFolder(AddSlash(databaseFolder) + name), mManufacturerName(std::move(name))
{
}

NDcsDBMfr::~NDcsDBMfr()
{
    ClearModels(true);
}

void NDcsDBMfr::ClearModels(bool)
{
    while (!mModels.empty()) {
        mModels.front().reset();
        mModels.erase(mModels.begin());
    }
}

std::vector<std::string> NDcsDBMfr::ListFiles()
{
    try {
        ScanForFiles();
    } catch (const std::filesystem::filesystem_error&) {
        return {};
    }
    return GetFiles();
}

bool NDcsDBMfr::ValueOfLine(const std::string& line, const std::string& key, std::string* value)
{
    // The value is written only on a match, so a caller's earlier value survives lines without the
    // key.
    if (line.find(key) == std::string::npos) {
        return false;
    }
    *value = line.substr(line.find('=') + 1);
    return true;
}

std::vector<std::string> NDcsDBMfr::ReadLines(const std::string& path)
{
    NFileReader reader(path, NFileReader::TEXT);
    reader.Open();
    const std::string content = reader.ToString();
    std::vector<std::string> lines;
    size_t begin = 0;
    // Handles both line endings: "a\r\nb\n" gives "a" and "b". A final newline adds no empty line,
    // but empty lines in between are kept.
    while (begin < content.size()) {
        size_t end = content.find('\n', begin);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        begin = end + 1;
    }
    return lines;
}

bool NDcsDBMfr::SameText(const std::string& a, const std::string& b)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII letters.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void NDcsDBMfr::CreateModels()
{
    for (const std::string& file : ListFiles()) {
        std::string model;
        for (const std::string& line : ReadLines(file)) {
            if (ValueOfLine(line, "FRAM=", &model)) {
                break;
            }
        }
        // The first spelling found is the one kept: after "Nova", a file that says "NOVA" adds
        // nothing.
        const bool known = std::any_of(mModels.begin(), mModels.end(), [&model](const auto& entry) {
            return entry && SameText(entry->mName, model);
        });
        if (!known) {
            mModels.push_back(std::make_unique<NDcsDBModel>(model, this));
        }
    }
}
