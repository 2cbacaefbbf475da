#include "tests/examples/scanner/Program.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

constexpr char kMails[] = "a@example.com b@example.com c@example.com d@example.com e@example.com";

json const& Figure(json const& summary, char const* name) {
    return summary.at("summary").at(name);
}

// Templates scanned with, by id, without those never needed.
std::map<std::string, int> Scanned(json const& summary) {
    std::map<std::string, int> scanned;
    for (json const& tpl : summary.at("templates")) {
        if (tpl.at("scanned") > 0) scanned.emplace(tpl.at("id"), tpl.at("scanned"));
    }
    return scanned;
}

// Documents of several kinds, some with the same content.
void WriteDocuments(Program const& program) {
    program.Document("mails.txt", kMails);
    program.Document("copy/mails.txt", kMails);
    program.Document("card.txt", "4539 5787 6362 1486");
    program.Document("packed.gz", Gzip("All rights reserved"));
    program.Document("server.pem", "-----BEGIN PRIVATE KEY-----");
    program.Document("broken.gz", "\x1f\x8b\x08 broken");
    program.Document("empty", "");
    program.Document(std::string("bin\xff") + "ary", std::string("\0\1\2", 3));
}

TEST(ExitStatus, IsZeroWhenNothingIsFound) {
    Program const program;
    EXPECT_EQ(program.Execute("scan --root @ROOT @DOCS").status, 0);
}

TEST(ExitStatus, IsOneWhenSomethingIsFound) {
    Program const program;
    program.Document("mails.txt", kMails);
    EXPECT_EQ(program.Execute("scan --root @ROOT @DOCS").status, 1);
    EXPECT_EQ(program.Execute("scan --root @ROOT @DOCS").status, 1);
}

TEST(ExitStatus, IsTwoOnWrongUse) {
    Program const program;
    for (char const* arguments : {"", "dance", "scan --jobs 0 @DOCS", "scan --jobs many", "scan --format xml",
                                  "scan --huh", "scan --max-size 99999"}) {
        Program::Run const run = program.Execute(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_THAT(run.err, Not(IsEmpty())) << arguments;
    }
}

TEST(ExitStatus, IsTwoWhenAPathDoesNotExist) {
    Program const program;
    Program::Run const run = program.Execute("scan --root @ROOT @DOCS/missing");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "scanner: " + (program.tree() / "docs/missing") + ": No such file or directory\n");
}

TEST(ExitStatus, IsTwoWhenTheTemplatesAreWrong) {
    Program const program;
    program.tree().Write("my.json", "{ no json");
    Program::Run const run = program.Execute("scan --root @ROOT --templates @ROOT/../my.json @DOCS");
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("my.json: parse error at line 1, column "));
}

TEST(ExitStatus, IsTwoWhenTheSummaryCannotBeWritten) {
    Program const program;
    Program::Run const run = program.Execute("scan --root @ROOT @DOCS >/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "scanner: the summary cannot be written\n");
}

TEST(ExitStatus, IsTwoWhileAnotherProcessHoldsTheLock) {
    Program const program;
    int const fd = ::open((program.tree() / "root/scanner.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    Program::Run const run = program.Execute("scan --root @ROOT @DOCS");
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("another process works below"));
    ::close(fd);
    EXPECT_EQ(program.Execute("scan --root @ROOT @DOCS").status, 0);
}

TEST(UnreadableFiles, AreReportedAndDoNotFailTheRun) {
    Program const program;
    program.Document("large", std::string((1 << 20) + 1, 'x'));
    Program::Run const run = program.Execute("scan --root @ROOT --max-size 1 --format json @DOCS");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "scanner: " + (program.tree() / "docs/large") + ": skipped, larger than 1 MiB\n");
    EXPECT_EQ(Figure(run.Json(), "too_large"), 1);
    EXPECT_EQ(Figure(run.Json(), "files"), 1);
}

TEST(Help, ShowsExamplesAndTheDefaultPath) {
    Program const program;
    EXPECT_THAT(program.Execute("--help").out, HasSubstr("Examples:\n  scanner scan"));
    Program::Run const run = program.Execute("scan --help");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("/usr/share/doc"));
    EXPECT_THAT(run.out, HasSubstr("--no-cache"));
}

TEST(TemplatesCommand, PrintsATemplatesFileThatWorks) {
    Program const program;
    Program::Run const printed = program.Execute("templates");
    EXPECT_EQ(printed.status, 0);
    program.tree().Write("my.json", printed.out);
    EXPECT_EQ(program.Execute("scan --root @ROOT --templates @ROOT/../my.json @DOCS").status, 0);
}

TEST(TextOutput, ListsFindingsWhenAskedAndHasNoColourOffATerminal) {
    Program const program;
    std::string const file = program.Document("server.pem", "x");
    EXPECT_THAT(program.Execute("scan --root @ROOT @DOCS").out, Not(HasSubstr("server.pem")));
    Program::Run const run = program.Execute("scan --verbose --root @ROOT @DOCS");
    EXPECT_THAT(run.out, StartsWith(file + "\n    "));
    EXPECT_THAT(run.out, Not(HasSubstr("\x1b")));
    EXPECT_THAT(run.err, IsEmpty());
}

TEST(Scans, SaveTheirDefinitionsForOtherPrograms) {
    Program const program;
    (void)program.Scan();
    for (char const* name :
         {"KeywordTemplate.arc", "KeywordFormatItem.arc", "KeywordDataClass.arc", "KeywordDataLevel.arc"}) {
        EXPECT_TRUE(std::filesystem::exists(program.tree() / ("root/config/" + std::string(name)))) << name;
    }
}

TEST(Scans, LeaveTheirOwnRootOut) {
    Program const program;
    json const summary = program.Execute("scan --root @ROOT --format json @DOCS/..").Json();
    json const again = program.Execute("scan --root @ROOT --format json @DOCS/..").Json();
    EXPECT_EQ(Figure(summary, "files"), Figure(again, "files"));
}

TEST(Scans, GiveTheSameDigestWithAnyNumberOfJobsWithAndWithoutTheCache) {
    Program const program;
    WriteDocuments(program);
    json const bare = program.Scan("--no-cache --jobs 1");
    EXPECT_EQ(program.Scan("--no-cache --jobs 4").at("digest"), bare.at("digest"));
    EXPECT_EQ(program.Scan("--jobs 4").at("digest"), bare.at("digest"));
    EXPECT_EQ(program.Scan("--jobs 1").at("digest"), bare.at("digest"));
    EXPECT_EQ(Figure(bare, "sensitive_files"), 5);
    EXPECT_EQ(Figure(bare, "damaged"), 1);
}

TEST(Scans, AreFullHitsTheSecondTime) {
    Program const program;
    WriteDocuments(program);
    json const first = program.Scan();
    EXPECT_EQ(Figure(first, "full_hits"), 1);  // the copy
    EXPECT_EQ(Figure(first, "misses"), 8);
    EXPECT_EQ(Figure(first, "answers_unstorable"), 0);
    json const second = program.Scan();
    EXPECT_EQ(Figure(second, "full_hits"), 9);
    EXPECT_EQ(Figure(second, "answers_scanned"), 0);
    EXPECT_EQ(Figure(second, "answers_from_cache"), 45);
}

TEST(Scans, RepeatOnlyTheTemplateThatWasEdited) {
    Program const program;
    WriteDocuments(program);
    (void)program.Scan();
    std::string templates = program.Execute("templates").out;
    std::size_t const at = templates.find("\"passphrase\"");
    ASSERT_NE(at, std::string::npos);
    program.tree().Write("my.json", templates.replace(at, 12, "\"pass phrase\""));
    std::string const option = "--templates " + (program.tree() / "my.json");
    json const edited = program.Scan(option);
    EXPECT_EQ(Scanned(edited), (std::map<std::string, int>{{"secrets", 8}}));
    EXPECT_EQ(Figure(edited, "partial_hits"), 8);
    EXPECT_EQ(Figure(edited, "full_hits"), 1);  // the copy
    EXPECT_EQ(Figure(edited, "misses"), 0);
    EXPECT_EQ(edited.at("digest"), program.Scan(option + " --no-cache").at("digest"));
}

TEST(Scans, CountAnswersThatCannotBeStoredAndRepeatJustThose) {
    Program const program(2);
    WriteDocuments(program);
    json const first = program.Scan();
    json const second = program.Scan();
    EXPECT_GT(Figure(first, "answers_unstorable"), 0);
    EXPECT_LT(Figure(first, "answers_unstorable"), 45);
    EXPECT_EQ(Figure(second, "answers_scanned"), Figure(first, "answers_unstorable"));
    EXPECT_EQ(Figure(second, "answers_unstorable"), Figure(first, "answers_unstorable"));
    EXPECT_EQ(Figure(second, "full_hits").get<int>() + Figure(second, "files_unstorable").get<int>(), 9);
    EXPECT_EQ(second.at("digest"), program.Scan("--no-cache").at("digest"));
}

// Bytes of every file below the template caches, added up.
std::uintmax_t StoredBytes(Program const& program) {
    std::uintmax_t bytes = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(program.tree() / "root/cache/template")) {
        if (entry.is_regular_file()) bytes += entry.file_size();
    }
    return bytes;
}

TEST(Copies, LeaveOneStoredAnswerEachWithManyJobs) {
    std::string content = kMails;  // and enough text for the threads to meet over it
    while (content.size() < 1 << 20)
        content += "\nline " + std::to_string(content.size());
    Program const one;
    one.Document("0/mails.txt", content);
    std::filesystem::remove(one.tree() / "docs/plain.txt");
    (void)one.Scan();
    Program const many;
    for (int i = 0; i < 16; ++i)
        many.Document(std::to_string(i) + "/mails.txt", content);
    std::filesystem::remove(many.tree() / "docs/plain.txt");
    json const summary = many.Scan("--jobs 4");
    EXPECT_EQ(Figure(summary, "misses"), 1);
    EXPECT_EQ(Figure(summary, "full_hits"), 15);
    EXPECT_EQ(StoredBytes(many), StoredBytes(one));
}

}  // namespace
