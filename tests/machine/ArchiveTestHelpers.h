#pragma once

#include "tests/support/FileText.h"
#include "utils/NLog.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ArchiveTest {

using ZandorTest::ReadFile;
using ZandorTest::WriteFile;

// Every byte value once, so that a text-mode slip anywhere shows.
inline std::string BinaryContent()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes + "\r\n\n\r";
}

// The entry names of an archive, in archive order.
inline std::vector<std::string> EntryNames(const std::string& archive)
{
    std::vector<std::string> names;
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) {
        ADD_FAILURE() << "cannot open " << archive << ": " << error;
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        names.emplace_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    }
    zip_discard(zip);
    return names;
}

// The content of one entry of an archive, or "" where it has none.
inline std::string EntryText(const std::string& archive, const std::string& name)
{
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) {
        ADD_FAILURE() << "cannot open " << archive << ": " << error;
        return {};
    }
    std::string text;
    if (zip_file_t* entry = zip_fopen(zip, name.c_str(), 0)) {
        char piece[8192];
        zip_int64_t got = 0;
        while ((got = zip_fread(entry, piece, sizeof piece)) > 0) {
            text.append(piece, static_cast<size_t>(got));
        }
        zip_fclose(entry);
    }
    zip_discard(zip);
    return text;
}

// The names without the files the log system may write meanwhile ("logs/cycle.log").
inline std::vector<std::string> WithoutLogSystemFiles(const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        bool logSystem = false;
        for (int category = 0; category < NLog::CATEGORY_COUNT; ++category) {
            const std::string file = NLog::GetLogFileName(static_cast<NLog::LOG_CATEGORY>(category));
            logSystem = logSystem || name == file || "./" + name == file;
        }
        if (!logSystem) {
            kept.push_back(name);
        }
    }
    return kept;
}

// An archive holding exactly these entries, in this order.
inline void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0) << name;
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// Every regular file below the working folder with its content.
inline std::map<std::string, std::string> Snapshot(const std::string& root = ".")
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

// The English text of the exception the action throws, or "(nothing thrown)".
inline std::string ErrorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const NUtils::NWException& error) {
        return error.ToString();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace ArchiveTest
