/*
 * Tests the backup format: the code list for each sensor type, a round trip through formatBackup
 * and parseBackup, and a table of header, line-ending, line-shape and text-length cases with the
 * expected status and failing line.
 */
#include "backup/backup_file.h"

#include <gtest/gtest.h>

using quenta::BackupReading;

TEST(BackupFile, CodesOfEachSensorType) {
    EXPECT_EQ(quenta::backupCodes(0), (std::vector<char>{'D', 'A', 'L', 'U', 'S', 'P', 'Z', 'N'}));
    // M is the ninth code in the sequence, so it is the last one for SsiType 1.
    EXPECT_EQ(quenta::backupCodes(1).size(), 9u);
    EXPECT_EQ(quenta::backupCodes(1).back(), 'M');
    EXPECT_EQ(quenta::backupCodes(2).size(), 12u);
    EXPECT_TRUE(quenta::backupCodes(3).empty()) << "an unknown sensor is not backed up";
}

TEST(BackupFile, LinesFollowTheCodesAndReadBackUnchanged) {
    quenta::ParameterTable table;
    // The entries are inserted out of order so the expected text shows lines sorted by code: 'A'
    // is 0x41, 'D' is 0x44 and 'N' is 0x4E.
    table['N'] = "ffff38"; // as received: the case is kept
    table['A'] = "00000005";
    table['D'] = "000519";
    const std::string text = quenta::formatBackup(table);
    EXPECT_EQ(text, "~~~QUENTA_BACKUP_FILE~~~\n41:00000005\n44:000519\n4E:ffff38\n");
    const BackupReading reading = quenta::parseBackup(text);
    EXPECT_EQ(reading.status, BackupReading::Ok);
    EXPECT_EQ(reading.table, table);
}

TEST(BackupFile, ReadingIsStrict) {
    const std::string header = "~~~QUENTA_BACKUP_FILE~~~\n";
    // An expected line of 0 means no line is reported, either because the text is Ok or because
    // the header failed.
    const struct {
        const char* what;
        std::string text;
        BackupReading::Status status;
        int line;
    } cases[] = {
        {"empty", "", BackupReading::NotABackup, 0},
        {"header in another case", "~~~Quenta_Backup_File~~~\n", BackupReading::NotABackup, 0},
        {"header with more", "~~~QUENTA_BACKUP_FILE~~~ \n", BackupReading::NotABackup, 0},
        {"header only", header, BackupReading::Ok, 0},
        {"Windows line ends", "~~~QUENTA_BACKUP_FILE~~~\r\n44:000519\r\n", BackupReading::Ok, 0},
        {"empty lines", header + "\n44:000519\n\n", BackupReading::Ok, 0},
        {"lower-case code", header + "4e:000100\n", BackupReading::Ok, 0},
        {"no colon", header + "44;000519\n", BackupReading::NotABackup, 2},
        {"not hexadecimal", header + "41:00000005\nG4:000519\n", BackupReading::NotABackup, 3},
        {"no text", header + "44:\n", BackupReading::NotABackup, 2},
        {"nine characters", header + "46:123456789\n", BackupReading::Ok, 0},
        {"ten characters", header + "46:1234567890\n", BackupReading::TextTooLong, 2},
    };
    for (const auto& c : cases) {
        const BackupReading reading = quenta::parseBackup(c.text);
        EXPECT_EQ(reading.status, c.status) << c.what;
        EXPECT_EQ(reading.line, c.line) << c.what;
    }
    // 'F' is 0x46. Ten characters is one more than the nine a set carries, so both the code and
    // the length are reported.
    const BackupReading tooLong = quenta::parseBackup(header + "46:1234567890\n");
    EXPECT_EQ(tooLong.code, 'F');
    EXPECT_EQ(tooLong.length, 10u);
    // The carriage return is stripped, so the stored text has no trailing "\r".
    EXPECT_EQ(quenta::parseBackup("~~~QUENTA_BACKUP_FILE~~~\r\n44:000519\r\n").table['D'], "000519");
}
