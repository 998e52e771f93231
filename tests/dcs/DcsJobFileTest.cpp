/*
 * Checks which job numbers may become file names and how the path is built from folder, number,
 * protected mark and extension. The validity check and the path builder must agree: a number the
 * first refuses makes the second raise ERR_INVALID_JOB_NUMBER.
 */
#include "DcsTestSupport.h"
#include "dcs/NDcsJobFile.h"
#include "utils/NLog.h"

#include <filesystem>

TEST(DcsJobFile, OrdinaryJobNumbersNameFilesInTheFolder)
{
    // An ending _p marks a protected file, so p, _p1 and a_pb pass while 123_p below does not. The
    // last number has 64 characters, one fewer than the longest refused below.
    for (const char* number : {"1", "123", "000123", "A-17", "job_12.3", "R+L", "#42", "12 34", "p", "_p1", "a_pb",
                               "1234567890123456789012345678901234567890123456789012345678901234"}) {
        EXPECT_TRUE(NDcsJobFile::IsValidJobNumber(number)) << number;
    }
    EXPECT_EQ(NDcsJobFile::GetPath("123", false), "savedJobs/123.job");
    EXPECT_EQ(NDcsJobFile::GetPath("123", true), "savedJobs/123_p.job");
    EXPECT_EQ(NDcsJobFile::GetPath("7", false, "temp\\", "job"), "temp/7.job");
}

TEST(DcsJobFile, NumbersThatLeaveTheFolderOrPoseAsProtectedAreRefused)
{
    ZandorTest::ScratchDir scratch;
    // Without the length 3, that string would end before its zero byte.
    for (const std::string& number :
         {std::string(""), std::string("../x"), std::string(".."), std::string(".hidden"), std::string("a/b"),
          std::string("..\\..\\x"), std::string("/etc/passwd"), std::string("123_p"), std::string("123_P"),
          std::string("a\0b", 3), std::string("a\r\nb"), std::string("a;b"), std::string("a*"), std::string("~x"),
          std::string(" 12"), std::string("12 "), std::string("\"12\""), std::string("12\x1D"), std::string(65, '1')}) {
        EXPECT_FALSE(NDcsJobFile::IsValidJobNumber(number)) << NLog::GetCStyleSafeString(number);
        EXPECT_DCS_ERROR(NDcsJobFile::GetPath(number, false), "ERR_INVALID_JOB_NUMBER");
    }
    try {
        NDcsJobFile::CheckJobNumber("../temp/LastSentJob");
    } catch (const NUtils::NWException& error) {
        EXPECT_NE(error.ToString().find("\"../temp/LastSentJob\" cannot name a job file"), std::string::npos);
    }
}
