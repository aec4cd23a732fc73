// The program seen from the outside: each case runs the built program in a
// fresh directory and checks its status, both console streams and the
// exact bytes of "vesk.raw", or that it does not exist.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "case_names.h"
#include "expected_output.h"
#include "run_program.h"
#include "test_files.h"
#include "utf16.h"

#ifndef _WIN32
#include "loop_device.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const bool on_windows = true;
#else
const bool on_windows = false;
#endif
#ifdef DROMLISH_SANITIZED
const bool sanitized = true;
#else
const bool sanitized = false;
#endif

// The console streams are text streams: "\n" leaves as the platform's
// line end.
std::string console(std::string text)
{
    if (!on_windows)
        return text;
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

const std::string usage_text = "dromlish - raw 24-bit BGR to 16-bit RGB565 converter\n"
                               "Usage: dromlish filename\n";

std::string fatal(long code) { return "Hardcore exit, any error: " + std::to_string(code) + "\n"; }

// Bytes from hexadecimal pairs: "00 00 FF".
std::string hex(const char *text)
{
    std::string bytes;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair)
        bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    return bytes;
}

// One thing to lay down in the working directory before a run.
struct item {
    enum kind_t { file, directory, symlink, hardlink } kind;
    std::string path;  // relative to the working directory
    std::string data;  // a file's bytes, or a link's target
};

item file(std::string path, std::string bytes)
{
    return {item::file, std::move(path), std::move(bytes)};
}
item dir(std::string path) { return {item::directory, std::move(path), {}}; }
item symlink(std::string path, std::string target)
{
    return {item::symlink, std::move(path), std::move(target)};
}
item hardlink(std::string path, std::string target)
{
    return {item::hardlink, std::move(path), std::move(target)};
}

// What "vesk.raw" must be after the run.
struct output_check {
    enum kind_t { absent, bytes, directory, link, unchecked } kind;
    std::string data;
};

output_check absent() { return {output_check::absent, {}}; }
output_check holds(std::string bytes) { return {output_check::bytes, std::move(bytes)}; }
output_check still_a_directory() { return {output_check::directory, {}}; }
// A symbolic link to `target`, never followed: a target in the working
// directory that did not exist was not made through it.
output_check still_a_link_to(std::string target) { return {output_check::link, std::move(target)}; }
output_check unchecked() { return {output_check::unchecked, {}}; }

// A fresh working directory with the files of one case; the console
// streams go to files beside it, so that they never match a pattern.
struct sandbox {
    fs::path base;
    fs::path work;

    explicit sandbox(const std::string &name)
    {
        base = fresh_temp_dir("dromlish-cli-" + name);
        work = base / "work";
        fs::create_directories(work);
    }
    ~sandbox()
    {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    void lay(const std::vector<item> &items)
    {
        for (const item &i : items) {
            fs::path p = work / i.path;
            fs::create_directories(p.parent_path());
            switch (i.kind) {
            case item::file:
                write_bytes(p, i.data);
                break;
            case item::directory:
                fs::create_directories(p);
                break;
            case item::symlink:
                fs::create_symlink(i.data, p);
                break;
            case item::hardlink:
                fs::create_hard_link(work / i.data, p);
                break;
            }
        }
    }

    struct result {
        int status;
        std::string out;
        std::string err;
    };

    result run(const std::vector<std::string> &args, size_t memory_limit = 0)
    {
        run_request r;
        r.args = args;
        r.memory_limit = memory_limit;
        return run_with(r);
    }

    // Runs with the streams and limits of `r`; its program, launcher,
    // working directory and console files are the sandbox's.
    result run_with(run_request r)
    {
        r.program = native_program_path(DROMLISH_PROGRAM);
        std::istringstream launcher(DROMLISH_LAUNCHER);
        for (std::string word; launcher >> word;)
            r.launcher.push_back(word);
        r.cwd = work.string();
        r.out_file = (base / "stdout").string();
        r.err_file = (base / "stderr").string();
        int status = run_program(r);
        return {status, read_bytes(base / "stdout"), read_bytes(base / "stderr")};
    }

    void expect_output(const output_check &want)
    {
        fs::path vesk = work / "vesk.raw";
        switch (want.kind) {
        case output_check::absent:
            EXPECT_FALSE(fs::exists(fs::symlink_status(vesk))) << "vesk.raw was created";
            break;
        case output_check::bytes:
            ASSERT_TRUE(fs::is_regular_file(vesk)) << "vesk.raw is missing";
            EXPECT_EQ(read_bytes(vesk), want.data) << "vesk.raw differs";
            break;
        case output_check::directory:
            EXPECT_TRUE(fs::is_directory(vesk));
            break;
        case output_check::link:
            ASSERT_TRUE(fs::is_symlink(vesk)) << "vesk.raw is no longer a link";
            EXPECT_EQ(fs::read_symlink(vesk), fs::path(want.data));
            if (fs::path(want.data).is_relative()) {
                EXPECT_FALSE(fs::exists(work / want.data)) << "made through the link";
            }
            break;
        case output_check::unchecked:
            break;
        }
    }
};

std::string test_name()
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

struct cli_case {
    const char *name;
    std::vector<item> setup;
    std::vector<std::string> args;
    int status;
    std::string out;  // with "\n" line ends
    std::string err;
    output_check vesk;
};

void run_case(const cli_case &c)
{
    sandbox box(test_name());
    box.lay(c.setup);
    sandbox::result r = box.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, console(c.out));
    EXPECT_EQ(r.err, console(c.err));
    box.expect_output(c.vesk);
}

const std::string worked_in = hex("00 00 00  00 00 FF  00 FF 00  FF 00 00"
                                  "  FF FF FF  12 34 56  07 03 07  08 04 08");
const std::string worked_out = hex("00 00  F8 00  07 E0  00 1F  FF FF  51 A2  00 00  08 21");
const std::string six = hex("00 00 FF  FF 00 00");
const std::string other = hex("00 FF 00  FF FF FF");

// ---------------------------------------------------------------------------
// Every platform.

class cli_test : public testing::TestWithParam<cli_case> {};

TEST_P(cli_test, run) { run_case(GetParam()); }

// clang-format off
const cli_case cli_cases[] = {
    // The outcomes of a run.
    {"no_argument_shows_usage", {file("a.dat", six)}, {}, 3, usage_text, "", absent()},
    {"two_arguments_show_usage", {file("a.dat", six), file("b.dat", six)}, {"a.dat", "b.dat"}, 3,
     usage_text, "", absent()},
    {"no_match_is_silent", {file("a.dat", six)}, {"missing.dat"}, 0, "", "", absent()},
    {"no_pattern_match_is_silent", {file("a.dat", six)}, {"*.xyz"}, 0, "", "", absent()},
    {"no_match_leaves_old_output", {file("vesk.raw", "old")}, {"missing.dat"}, 0, "", "",
     holds("old")},
    {"directory_as_input_is_not_openable", {dir("sub"), file("vesk.raw", "stale bytes")}, {"sub"},
     1, "", fatal(10), holds("")},
    {"converts_the_worked_values", {file("photo.dat", worked_in)}, {"photo.dat"}, 0, "", "",
     holds(worked_out)},

    // Lengths: a final group of one or two bytes is dropped.
    {"empty_input_gives_empty_output", {file("a.dat", "")}, {"a.dat"}, 0, "", "", holds("")},
    {"one_byte_gives_nothing", {file("a.dat", hex("FF"))}, {"a.dat"}, 0, "", "", holds("")},
    {"two_bytes_give_nothing", {file("a.dat", hex("FF FF"))}, {"a.dat"}, 0, "", "", holds("")},
    {"four_bytes_give_one_pixel", {file("a.dat", hex("00 00 FF 12"))}, {"a.dat"}, 0, "", "",
     holds(hex("F8 00"))},
    {"five_bytes_give_one_pixel", {file("a.dat", hex("00 00 FF 12 34"))}, {"a.dat"}, 0, "", "",
     holds(hex("F8 00"))},
    {"six_bytes_give_two_pixels", {file("a.dat", six)}, {"a.dat"}, 0, "", "",
     holds(hex("F8 00 00 1F"))},
    {"stale_longer_output_is_cut", {file("a.dat", six), file("vesk.raw", std::string(1000, 'x'))},
     {"a.dat"}, 0, "", "", holds(hex("F8 00 00 1F"))},
    // Binary both ways: 0A, 0D and 1A pass through untouched.
    {"newline_bytes_pass_unchanged", {file("a.dat", hex("50 40 08  0A 0D 1A  0D 0A 0A"))},
     {"a.dat"}, 0, "", "", holds(converted(hex("50 40 08  0A 0D 1A  0D 0A 0A")))},

    // Patterns: the first match only.
    {"question_mark_pattern", {file("ab.dat", other), file("a.dat", six)}, {"?.dat"}, 0, "", "",
     holds(converted(six))},
    {"pattern_in_a_directory", {file("pics/b.txt", other), file("pics/a.dat", six)},
     {"pics/*.dat"}, 0, "", "", holds(converted(six))},
    {"trailing_separator_matches_nothing", {file("pics/a.dat", six)}, {"pics/"}, 0, "", "",
     absent()},

    // The file found is the file read, wherever it is.
    {"input_in_another_directory", {file("pics/a.dat", six)}, {"pics/a.dat"}, 0, "", "",
     holds(converted(six))},
    {"same_name_here_is_not_read", {file("pics/a.dat", six), file("a.dat", other)}, {"pics/a.dat"},
     0, "", "", holds(converted(six))},
    {"output_elsewhere_is_an_ordinary_input", {file("../vesk.raw", six)}, {"../vesk.raw"}, 0, "",
     "", holds(converted(six))},

    // The input is the output: refused before the output is emptied.
    {"input_named_as_the_output", {file("vesk.raw", six)}, {"vesk.raw"}, 1, "", fatal(11),
     holds(six)},
    {"pattern_whose_match_is_the_output", {file("vesk.raw", six), file("a.dat", other)},
     {"*.raw"}, 1, "", fatal(11), holds(six)},
    {"hard_link_to_the_output", {file("vesk.raw", six), hardlink("a.dat", "vesk.raw")}, {"a.dat"},
     1, "", fatal(11), holds(six)},

    // Awkward arguments: no option parsing, no pattern syntax beyond * and ?.
    {"name_with_spaces", {file("my photo.dat", six)}, {"my photo.dat"}, 0, "", "",
     holds(converted(six))},
    {"name_with_a_leading_dash", {file("-a.dat", six)}, {"-a.dat"}, 0, "", "",
     holds(converted(six))},
    {"name_with_a_bracket", {file("[a.dat", six)}, {"[a.dat"}, 0, "", "", holds(converted(six))},
    {"pattern_with_a_bracket", {file("x[1].dat", six)}, {"x[*"}, 0, "", "",
     holds(converted(six))},
    {"empty_argument_matches_nothing", {file("a.dat", six)}, {""}, 0, "", "", absent()},
    {"missing_directory_matches_nothing", {file("a.dat", six)}, {"nodir/*.dat"}, 0, "", "",
     absent()},
    {"missing_directory_plain_name", {file("a.dat", six)}, {"nodir/a.dat"}, 0, "", "", absent()},

    // The output cannot be written.
    {"output_is_a_directory", {file("a.dat", six), dir("vesk.raw")}, {"a.dat"}, 1, "", fatal(20),
     still_a_directory()},
    {"input_failure_comes_before_output_failure", {dir("sub"), dir("vesk.raw")}, {"sub"}, 1, "",
     fatal(10), still_a_directory()},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_test, testing::ValuesIn(cli_cases), by_name());

// ---------------------------------------------------------------------------
// Where the lookup is our own (POSIX): case-sensitive, byte order first,
// and the file system's links.

class cli_posix_test : public testing::TestWithParam<cli_case> {
protected:
    void SetUp() override
    {
        if (on_windows)
            GTEST_SKIP() << "POSIX lookup and links";
    }
};

TEST_P(cli_posix_test, run) { run_case(GetParam()); }

// "vesk.raw" and `count` links to it, each to the one before: link1 leads
// to "vesk.raw", link<count> to link<count - 1>.
std::vector<item> link_chain_to_the_output(int count)
{
    std::vector<item> items = {file("vesk.raw", "old")};
    for (int i = 1; i <= count; ++i)
        items.push_back(symlink("link" + std::to_string(i),
                                i == 1 ? "vesk.raw" : "link" + std::to_string(i - 1)));
    return items;
}

// clang-format off
const cli_case cli_posix_cases[] = {
    {"pattern_converts_the_first_match",
     {file("b.dat", other), file("a.dat", six), file("c.dat", other)}, {"*.dat"}, 0, "", "",
     holds(converted(six))},
    {"pattern_whose_first_match_is_the_output", {file("vesk.raw", six), file("x.raw", other)},
     {"*.raw"}, 1, "", fatal(11), holds(six)},
    {"letter_case_counts", {file("a.dat", six)}, {"A.DAT"}, 0, "", "", absent()},
    {"letter_case_counts_in_patterns", {file("a.dat", six)}, {"*.DAT"}, 0, "", "", absent()},
    {"first_match_is_smallest_in_byte_order",
     {file("b.dat", other), file("B.dat", six), file("\xC3\xA9.dat", other)}, {"*.dat"}, 0, "",
     "", holds(converted(six))},
    {"brackets_are_plain_characters", {file("[a].dat", six), file("a.dat", other)}, {"[a].dat"}, 0,
     "", "", holds(converted(six))},
    {"dot_entries_never_match", {file("a.dat", six)}, {".*"}, 0, "", "", absent()},
    {"non_ascii_name", {file("\xC3\xA9t\xC3\xA9.dat", six)}, {"\xC3\xA9t\xC3\xA9.dat"}, 0, "",
     "", holds(converted(six))},
    {"non_ascii_pattern", {file("\xC3\xA9t\xC3\xA9.dat", six)}, {"\xC3\xA9*"}, 0, "", "",
     holds(converted(six))},
    {"name_not_valid_utf8", {file("\xFF\xFE.dat", six)}, {"?\xFE.dat"}, 0, "", "",
     holds(converted(six))},
    {"question_mark_one_utf8_character", {file("\xC3\xA9.dat", six)}, {"?.dat"}, 0, "", "",
     holds(converted(six))},
    {"hard_link_to_the_output_by_pattern", {file("vesk.raw", six), hardlink("a.dat", "vesk.raw")},
     {"*.dat"}, 1, "", fatal(11), holds(six)},
    {"symbolic_link_to_the_output_by_pattern", {file("vesk.raw", six), symlink("a.dat", "vesk.raw")},
     {"?.dat"}, 1, "", fatal(11), holds(six)},
    {"output_through_a_directory_path", {file("vesk.raw", six), dir("sub")}, {"sub/../vesk.raw"}, 1,
     "", fatal(11), holds(six)},
    {"symbolic_link_input_is_followed", {file("real.dat", six), symlink("a.dat", "real.dat")},
     {"a.dat"}, 0, "", "", holds(converted(six))},
    {"dangling_link_is_not_openable", {symlink("a.dat", "gone.dat")}, {"a.dat"}, 1, "", fatal(10),
     holds("")},
    // Links at whose end no file can stand: the old "vesk.raw" is emptied
    // as for a link to nothing.

    {"link_through_a_file_is_not_openable",
     {file("plain.txt", six), symlink("a.dat", "plain.txt/x.dat"), file("vesk.raw", "old")},
     {"a.dat"}, 1, "", fatal(10), holds("")},
    {"link_to_a_name_too_long_is_not_openable",
     {symlink("a.dat", std::string(300, 'n')), file("vesk.raw", "old")}, {"a.dat"}, 1, "",
     fatal(10), holds("")},
    // Too many links to follow: a loop, or a chain longer than the system
    // follows that may end at "vesk.raw" (as this one does), alike.
    {"link_loop_leaves_the_output",
     {symlink("a.dat", "b.dat"), symlink("b.dat", "a.dat"), file("vesk.raw", "old")}, {"a.dat"}, 1,
     "", fatal(10), holds("old")},
    {"long_chain_of_links_to_the_output_leaves_it", link_chain_to_the_output(41), {"link41"}, 1,
     "", fatal(10), holds("old")},
    {"symbolic_link_to_the_output", {file("vesk.raw", six), symlink("a.dat", "vesk.raw")},
     {"a.dat"}, 1, "", fatal(11), holds(six)},
    {"output_a_link_to_the_input", {file("a.dat", six), symlink("vesk.raw", "a.dat")}, {"a.dat"},
     1, "", fatal(11), unchecked()},
    // A link that leads to "vesk.raw" only once "vesk.raw" exists: the
    // files are compared once both are open.
    {"dangling_link_to_the_output", {symlink("link.dat", "vesk.raw")}, {"link.dat"}, 1, "",
     fatal(11), holds("")},
    // Named as the input, "vesk.raw" is refused before anything is opened,
    // whatever it is: a link that leads nowhere is not followed to make a
    // file, a link to a device is not opened.
    {"output_a_dangling_link_named_as_input", {symlink("vesk.raw", "target.bin")}, {"vesk.raw"}, 1,
     "", fatal(11), still_a_link_to("target.bin")},
    {"output_a_link_to_the_device_given_as_input", {symlink("vesk.raw", "/dev/null")},
     {"/dev/null"}, 1, "", fatal(11), still_a_link_to("/dev/null")},
    {"output_a_dangling_link_by_pattern", {symlink("vesk.raw", "target.bin")}, {"vesk*"}, 1, "",
     fatal(11), still_a_link_to("target.bin")},
    {"null_device_gives_an_empty_output", {file("vesk.raw", "old")}, {"/dev/null"}, 0, "", "",
     holds("")},
    {"full_disk_small_output", {file("a.dat", six), symlink("vesk.raw", "/dev/full")}, {"a.dat"},
     1, "", fatal(21), unchecked()},
    {"full_disk_large_output",
     {file("a.dat", std::string(3 << 20, '\x42')), symlink("vesk.raw", "/dev/full")}, {"a.dat"}, 1,
     "", fatal(21), unchecked()},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_posix_test, testing::ValuesIn(cli_posix_cases), by_name());

TEST(cli_posix, output_a_link_to_the_input_leaves_the_input_whole)
{
    if (on_windows)
        GTEST_SKIP() << "POSIX links";
    sandbox box(test_name());
    box.lay({file("a.dat", six), symlink("vesk.raw", "a.dat")});
    sandbox::result r = box.run({"a.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal(11));
    EXPECT_EQ(read_bytes(box.work / "a.dat"), six);
}

// ---------------------------------------------------------------------------
// Where the lookup is the platform's (Windows): letter case is the file
// system's, and so is the identity of "vesk.raw".

class cli_windows_test : public testing::TestWithParam<cli_case> {
protected:
    void SetUp() override
    {
        if (!on_windows)
            GTEST_SKIP() << "Windows lookup";
    }
};

TEST_P(cli_windows_test, run) { run_case(GetParam()); }

// clang-format off
const cli_case cli_windows_cases[] = {
    {"letter_case_is_ignored", {file("a.dat", six)}, {"A.DAT"}, 0, "", "", holds(converted(six))},
    {"output_under_another_case_is_the_output", {file("vesk.raw", six)}, {"VESK.RAW"}, 1, "",
     fatal(11), holds(six)},
    {"backslash_directory_part", {file("pics/a.dat", six)}, {"pics\\*.dat"}, 0, "", "",
     holds(converted(six))},
    // The search lists "." first, and a directory is no input.
    {"star_finds_the_dot_entry_first", {file("a.dat", six)}, {"*"}, 1, "", fatal(10), holds("")},
    // Under Wine the Unix devices stand as files of drive Z:; a device is a
    // stream, never the output.
    {"null_device_as_input", {file("vesk.raw", "old")}, {"/dev/null"}, 0, "", "", holds("")},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_windows_test, testing::ValuesIn(cli_windows_cases), by_name());

// The runtime's start-up must not expand the pattern into several
// arguments (that would show the usage text); the order of matches is the
// file system's, so any one of them may be the one converted.
TEST(cli_windows, pattern_reaches_the_program_as_one_argument)
{
    if (!on_windows)
        GTEST_SKIP() << "Windows start-up";
    sandbox box(test_name());
    box.lay({file("a.dat", six), file("b.dat", other), file("c.dat", other)});
    sandbox::result r = box.run({"*.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::string got = read_bytes(box.work / "vesk.raw");
    EXPECT_TRUE(got == converted(six) || got == converted(other)) << "not one of the matches";
}

#ifdef _WIN32
// ---------------------------------------------------------------------------
// Windows names are UTF-16 from the command line to the opening: a name
// outside the code page is found and opened as itself, never as the '?'
// that the code page would make of it (a wildcard to the search). Names
// here are UTF-8, a lone surrogate in its three-byte form (utf16.h).

// The \\?\ form of a path, which the system takes as it stands, at any
// length. (fs::path's operator/ would drop the prefix before a drive.)
fs::path verbatim_path(const fs::path &p)
{
    return fs::path(L"\\\\?\\" + fs::absolute(p).make_preferred().wstring());
}

struct named_file {
    std::string name;
    std::string bytes;
};

struct windows_name_case {
    const char *name;
    std::vector<named_file> files;
    std::string arg;
    int status;
    std::string err;
    output_check vesk;
    bool lone_surrogate = false;
    // The files laid through \\?\, which takes a name as it stands: a
    // device's name ("NUL.dat") is a file there.
    bool verbatim = false;
};

class cli_windows_name_test : public testing::TestWithParam<windows_name_case> {};

TEST_P(cli_windows_name_test, run)
{
    const windows_name_case &c = GetParam();
    sandbox box(test_name());
    for (const named_file &f : c.files) {
        fs::path p = box.work / utf16_of(f.name);
        if (c.verbatim)
            p = verbatim_path(p);
        fs::create_directories(p.parent_path());
        write_bytes(p, f.bytes);
        // Wine keeps names in UTF-8 on the Unix side, which holds no lone
        // surrogate; NTFS holds one.
        std::error_code ec;
        if (c.lone_surrogate && !fs::exists(p, ec))
            GTEST_SKIP() << "this file system holds no name with a lone surrogate";
        ASSERT_EQ(read_bytes(p), f.bytes) << "cannot lay " << f.name;
    }
    sandbox::result r = box.run({c.arg});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, console(c.err));
    box.expect_output(c.vesk);
    // What only \\?\ names can only be removed through it.
    std::error_code ignored;
    for (const named_file &f : c.files)
        if (c.verbatim)
            fs::remove(verbatim_path(box.work / utf16_of(f.name)), ignored);
}

const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // two CJK characters
const std::string smile = "\xF0\x9F\x98\x80";          // outside the BMP: a surrogate pair
const std::string lone_high = "\xED\xA0\x80";          // U+D800 alone

// clang-format off
const windows_name_case windows_name_cases[] = {
    {"outside_the_code_page_beside_a_decoy", {{"ab.dat", other}, {nihon + ".dat", six}},
     nihon + ".dat", 0, "", holds(converted(six))},
    {"outside_the_code_page_by_a_pattern", {{"ab.dat", other}, {nihon + ".dat", six}},
     nihon.substr(0, 3) + "?.dat", 0, "", holds(converted(six))},
    {"only_match_of_a_pattern_outside_the_code_page", {{nihon + ".dat", six}}, "*.dat", 0, "",
     holds(converted(six))},
    {"outside_the_bmp_beside_decoys",
     {{"a.dat", other}, {"ab.dat", other}, {smile + ".dat", six}}, smile + ".dat", 0, "",
     holds(converted(six))},
    {"only_match_of_a_pattern_outside_the_bmp", {{smile + ".dat", six}}, "*.dat", 0, "",
     holds(converted(six))},
    {"lone_surrogate_beside_a_decoy", {{"a.dat", other}, {lone_high + ".dat", six}},
     lone_high + ".dat", 0, "", holds(converted(six)), true},
    // The file listed is the file opened: not the device its name would
    // name (typed as a plain name, such a name is the device's to Windows),
    // nor a neighbour of the directory an argument ending in "." or ".."
    // names.
    {"a_file_with_a_device_name_by_a_pattern", {{"NUL.dat", six}}, "N*.dat", 0, "",
     holds(converted(six)), false, true},
    // A name the system takes for a device finds no file: not the entry
    // the search makes up for the device, nor a file named as the device
    // beside the one typed.
    {"device_name_beside_a_file_of_that_name", {{"NUL", other}, {"nul.dat", six}}, "nul.dat", 0,
     "", absent(), false, true},
    {"device_name_as_a_pattern", {{"NUL", other}, {"nul.dat", six}}, "nul.*", 0, "", absent(),
     false, true},
    {"other_devices", {{"AUX", other}, {"aux.txt", six}}, "aux.txt", 0, "", absent(), false, true},
    {"numbered_devices", {{"COM1", other}, {"com1.dat", six}}, "com1.dat", 0, "", absent(), false,
     true},
    {"file_named_as_a_device_by_another_pattern", {{"NUL", other}, {"nul.dat", six}}, "?ul.dat",
     0, "", holds(converted(six)), false, true},
    {"directory_named_with_a_dot", {{"sub\\sub", six}}, "sub\\.", 1, fatal(10), holds("")},
    {"directory_named_with_two_dots", {{"sub\\work", six}}, "sub\\..", 1, fatal(10), holds("")},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_windows_name_test, testing::ValuesIn(windows_name_cases),
                         by_name());

// ---------------------------------------------------------------------------
// Paths past the old limit of 260 characters: relative through deep
// folders, and absolute in the \\?\ form that names a path of any length.

struct long_path_case {
    const char *name;
    bool extended;  // the argument is \\?\ and the absolute path
    bool pattern;   // the last component is a pattern
};

class cli_windows_long_path_test : public testing::TestWithParam<long_path_case> {};

TEST_P(cli_windows_long_path_test, converts)
{
    const long_path_case &c = GetParam();
    sandbox box(test_name());
    // Ten folders of 60 characters: 610 characters before the file's name.
    std::string dirs;
    for (int i = 0; i < 10; ++i)
        dirs += std::string(60, char('a' + i)) + "\\";
    const std::string name = "picture.dat";
    fs::path deep = verbatim_path(box.work / utf16_of(dirs));
    fs::create_directories(deep);
    write_bytes(deep / name, six);
    ASSERT_EQ(read_bytes(deep / name), six);

    std::string arg = dirs + (c.pattern ? "*.dat" : name);
    if (c.extended)
        arg = "\\\\?\\" + fs::absolute(box.work).make_preferred().string() + "\\" + arg;
    ASSERT_GT(arg.size(), 260u);
    sandbox::result r = box.run({arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    box.expect_output(holds(converted(six)));
}

// clang-format off
const long_path_case long_path_cases[] = {
    {"relative_plain_name", false, false},
    {"relative_pattern", false, true},
    {"extended_absolute_plain_name", true, false},
    {"extended_absolute_pattern", true, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_windows_long_path_test, testing::ValuesIn(long_path_cases),
                         by_name());

// ---------------------------------------------------------------------------
// The standard handles as some launchers pass the missing ones,
// INVALID_HANDLE_VALUE (the cases of cli_closed_test pass null ones): the
// run works, and no message reaches "vesk.raw".

TEST(cli_windows, started_with_invalid_standard_handles)
{
    sandbox box(test_name());
    box.lay({dir("sub"), file("a.dat", six)});
    run_request r;
    r.closed_descriptors = {0, 1, 2};
    r.closed_handles = run_request::closed_as::invalid_handle;
    r.args = {"sub"};
    EXPECT_EQ(box.run_with(r).status, 1);
    box.expect_output(holds(""));
    r.args = {"a.dat"};
    EXPECT_EQ(box.run_with(r).status, 0);
    box.expect_output(holds(converted(six)));
}
#endif

// ---------------------------------------------------------------------------
// Cases that need more than laying down files.

// A file listed larger than the memory the program may use converts, read
// in pieces in constant memory.
TEST(cli, input_larger_than_memory)
{
    if (on_windows)
        GTEST_SKIP() << "a Windows process's memory cannot be capped here";
    if (sanitized)
        GTEST_SKIP() << "the sanitizers need more address space than the cap leaves";
    if (!std::string(DROMLISH_LAUNCHER).empty())
        GTEST_SKIP() << "an emulator's memory does not follow the program's address-space cap";
    sandbox box(test_name());
    box.lay({file("big.dat", ""), file("vesk.raw", "old")});
    const uintmax_t size = uintmax_t(3) << 27;  // 384 MiB
    std::error_code ec;
    fs::resize_file(box.work / "big.dat", size, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file of " << size << " bytes here: " << ec.message();
    sandbox::result r = box.run({"big.dat"}, size_t(256) << 20);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::file_size(box.work / "vesk.raw"), 2 * (size / 3));
}

#ifndef _WIN32
// Files under /sys that misbehave: each case finds one on this machine (or
// skips), runs the program on it and knows what the run must leave.
struct sys_file {
    std::string path;     // empty: none here
    std::string content;  // what it delivers
};

// A file that lists 4096 bytes and delivers fewer: only the bytes that
// arrive are converted.
sys_file file_listing_more_than_it_holds()
{
    for (const char *c :
         {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online",
          "/sys/kernel/profiling", "/sys/power/state"}) {
        std::error_code ec;
        uintmax_t listed = fs::file_size(c, ec);
        std::string bytes = read_bytes(c);
        if (!ec && listed > bytes.size() && bytes.size() >= 3)
            return {c, bytes};
    }
    return {};
}

// An attribute that fails to read with an I/O error.
sys_file attribute_failing_to_read()
{
    std::error_code ec;
    for (const fs::directory_entry &d : fs::directory_iterator(
             "/sys/devices/platform", fs::directory_options::skip_permission_denied, ec)) {
        fs::path p = d.path() / "power" / "autosuspend_delay_ms";
        FILE *f = fopen(p.c_str(), "rb");
        if (f == nullptr)
            continue;
        char c;
        bool fails = fread(&c, 1, 1, f) == 0 && ferror(f);
        fclose(f);
        if (fails)
            return {p.string(), ""};
    }
    return {};
}

struct sys_case {
    const char *name;
    sys_file (*find)();
    const char *none_here;
    int status;
    long code;              // 0 for none
    bool output_converted;  // the content's conversion, else empty
};

class cli_sys_test : public testing::TestWithParam<sys_case> {};

TEST_P(cli_sys_test, run)
{
    const sys_case &c = GetParam();
    sys_file f = c.find();
    if (f.path.empty())
        GTEST_SKIP() << c.none_here;
    sandbox box(test_name());
    sandbox::result r = box.run({f.path});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.code != 0 ? fatal(c.code) : "");
    box.expect_output(holds(c.output_converted ? converted(f.content) : ""));
}

// clang-format off
const sys_case sys_cases[] = {
    {"short_read_converts_what_arrived", file_listing_more_than_it_holds,
     "no /sys file here that lists more than it delivers", 0, 0, true},
    {"read_error_is_reported", attribute_failing_to_read,
     "no /sys attribute here that fails to read", 1, 12, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_sys_test, testing::ValuesIn(sys_cases), by_name());

// ---------------------------------------------------------------------------
// Streams: whatever a pipe, a FIFO or a /proc file holds is read to its end,
// whatever its listing says.

// Bytes of every value, of awkward length, so that reads end inside pixels.
std::string stream_bytes(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

struct stream_case {
    const char *name;
    enum source_t { stdin_pipe, fifo } source;
    std::string arg;
    std::string bytes;
};

class cli_stream_test : public testing::TestWithParam<stream_case> {};

TEST_P(cli_stream_test, converts_every_byte_that_arrives)
{
    const stream_case &c = GetParam();
    sandbox box(test_name());
    box.lay({file("vesk.raw", "stale bytes")});
    run_request r;
    r.args = {c.arg};
    pid_t writer = -1;
    if (c.source == stream_case::stdin_pipe) {
        r.stdin_from_pipe = true;
        r.stdin_bytes = c.bytes;
    } else {
        fs::path fifo = box.work / c.arg;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        writer = fork();
        if (writer == 0) {
            alarm(60);  // never outlive a program that did not open it
            int fd = open(fifo.c_str(), O_WRONLY);
            for (size_t done = 0; fd >= 0 && done < c.bytes.size();) {
                ssize_t n =
                    write(fd, c.bytes.data() + done, std::min<size_t>(5, c.bytes.size() - done));
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            _exit(0);
        }
    }
    sandbox::result res = box.run_with(r);
    if (writer > 0)
        waitpid(writer, nullptr, 0);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    box.expect_output(holds(converted(c.bytes)));
}

// clang-format off
const stream_case stream_cases[] = {
    {"empty_pipe", stream_case::stdin_pipe, "/dev/stdin", ""},
    {"pipe_of_one_incomplete_pixel", stream_case::stdin_pipe, "/dev/stdin", stream_bytes(2)},
    {"pipe_of_two_pixels_and_a_byte", stream_case::stdin_pipe, "/dev/stdin", stream_bytes(7)},
    {"pipe_of_many_pieces", stream_case::stdin_pipe, "/dev/stdin", stream_bytes((3 << 20) + 2)},
    {"pipe_as_a_descriptor_name", stream_case::stdin_pipe, "/dev/fd/0", stream_bytes(100001)},
    {"fifo_fed_by_a_writer", stream_case::fifo, "in.fifo", stream_bytes(30001)},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_stream_test, testing::ValuesIn(stream_cases), by_name());

// /proc files list 0 bytes and hold more.
TEST(cli_posix, proc_file_is_read_to_its_end)
{
    const char *path = "/proc/version";
    std::string content = read_bytes(path);
    if (content.size() < 3 || fs::file_size(path) != 0)
        GTEST_SKIP() << path << " is not a file that lists 0 bytes and holds some here";
    sandbox box(test_name());
    sandbox::result r = box.run({path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    box.expect_output(holds(converted(content)));
}

#endif

// ---------------------------------------------------------------------------
// Started with standard streams closed: nothing but pixels reaches
// "vesk.raw", whatever takes a closed descriptor's number.

struct closed_case {
    const char *name;
    std::vector<int> closed;
    std::vector<item> setup;
    std::vector<std::string> args;
    int status;
    output_check vesk;
};

class cli_closed_test : public testing::TestWithParam<closed_case> {};

TEST_P(cli_closed_test, run)
{
    const closed_case &c = GetParam();
    sandbox box(test_name());
    box.lay(c.setup);
    run_request r;
    r.args = c.args;
    r.closed_descriptors = c.closed;
    sandbox::result res = box.run_with(r);
    EXPECT_EQ(res.status, c.status);
    box.expect_output(c.vesk);
}

// clang-format off
const closed_case closed_cases[] = {
    {"stderr_closed_input_not_openable", {2}, {dir("sub")}, {"sub"}, 1, holds("")},
    {"stdin_and_stderr_closed_pattern", {0, 2}, {dir("sub.d")}, {"sub*"}, 1, holds("")},
    {"all_closed_conversion", {0, 1, 2}, {file("a.dat", six)}, {"a.dat"}, 0,
     holds(converted(six))},
    {"all_closed_input_is_output", {0, 1, 2}, {file("vesk.raw", six)}, {"vesk.raw"}, 1, holds(six)},
    {"stdout_closed_usage", {1}, {}, {}, 3, absent()},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_closed_test, testing::ValuesIn(closed_cases), by_name());

#ifndef _WIN32

// ---------------------------------------------------------------------------
// "vesk.raw" named as the input, in forms that cannot be opened both ways:
// refused before the output is opened, so that the run neither waits for a
// FIFO's reader nor takes the file for an unopenable input or output.

class cli_fifo_output_test : public testing::TestWithParam<const char *> {};

TEST_P(cli_fifo_output_test, named_as_input_is_refused_at_once)
{
    sandbox box(test_name());
    ASSERT_EQ(mkfifo((box.work / "vesk.raw").c_str(), 0600), 0);
    sandbox::result r = box.run({GetParam()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal(11));
}

INSTANTIATE_TEST_SUITE_P(cases, cli_fifo_output_test, testing::Values("vesk.raw", "vesk*"),
                         [](const auto &p) {
                             return std::string(p.param[4] == '*' ? "pattern" : "plain_name");
                         });

// Runs the program as another user (nobody), for what root may always do;
// the test needs root to hand the files over.
const std::vector<std::string> as_another_user = {"/usr/bin/setpriv", "--reuid=65534",
                                                  "--regid=65534", "--clear-groups"};
const uid_t another_user = 65534;

bool can_run_as_another_user()
{
    return geteuid() == 0 && access(as_another_user[0].c_str(), X_OK) == 0;
}

const char *const needs_another_user = "needs root and setpriv to run the program as another user";

struct permission_case {
    const char *name;
    mode_t mode;
};

class cli_permission_test : public testing::TestWithParam<permission_case> {};

TEST_P(cli_permission_test, output_named_as_input_is_left_alone)
{
    if (!can_run_as_another_user())
        GTEST_SKIP() << needs_another_user;
    sandbox box(test_name());
    fs::path vesk = box.work / "vesk.raw";
    write_bytes(vesk, six);
    ASSERT_EQ(chown(vesk.c_str(), another_user, another_user), 0);
    ASSERT_EQ(chmod(vesk.c_str(), GetParam().mode), 0);
    run_request r;
    r.launcher = as_another_user;
    r.args = {"vesk.raw"};
    sandbox::result res = box.run_with(r);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, fatal(11));
    EXPECT_EQ(read_bytes(vesk), six);
}

// clang-format off
const permission_case permission_cases[] = {
    {"write_only", 0200},
    {"read_only", 0400},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_permission_test, testing::ValuesIn(permission_cases),
                         by_name());

// ---------------------------------------------------------------------------
// A pipe whose reader has gone is an ordinary write error, not a signal.

TEST(cli_posix, usage_into_a_pipe_nobody_reads)
{
    sandbox box(test_name());
    run_request r;
    r.stdout_reader_gone = true;
    sandbox::result res = box.run_with(r);
    EXPECT_EQ(res.status, 3);
    box.expect_output(absent());
}

TEST(cli_posix, output_fifo_whose_reader_quits_early)
{
    sandbox box(test_name());
    box.lay({file("a.dat", stream_bytes(3 << 20))});
    fs::path fifo = box.work / "vesk.raw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t reader = fork();
    if (reader == 0) {
        alarm(60);
        int fd = open(fifo.c_str(), O_RDONLY);
        char some[10];
        if (fd >= 0 && read(fd, some, sizeof some) < 0)
            _exit(1);
        _exit(0);
    }
    sandbox::result r = box.run({"a.dat"});
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(r.status, 1) << "-1: ended by a signal";
    EXPECT_EQ(r.err, fatal(21));
}

// ---------------------------------------------------------------------------
// A file listed by the search is read, however long the path to it: its
// directory is opened once and the file through it.

// Removes a tree that may be too deep to name with one path.
void remove_tree_at(int parent, const char *name)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        DIR *d = fdopendir(fd);
        std::vector<std::string> children;
        while (const dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                children.push_back(e->d_name);
        for (const std::string &child : children)
            remove_tree_at(dirfd(d), child.c_str());
        closedir(d);
        unlinkat(parent, name, AT_REMOVEDIR);
    } else {
        unlinkat(parent, name, 0);
    }
}

// Whom the program runs as, for a path that only needs the right to search
// the directories on its way: root; another user, through a directory it
// may search but not list (home directories often are so); or another user
// in a current directory it may write and search but not list.
enum class long_path_user { root, through_an_unlistable_directory, in_an_unlistable_directory };

struct long_path_case {
    const char *name;
    int components;  // directories of 200 bytes on the way
    bool pattern;
    long_path_user user;
};

class cli_long_path_test : public testing::TestWithParam<long_path_case> {};

TEST_P(cli_long_path_test, file_past_the_path_limit_converts)
{
    const long_path_case &c = GetParam();
    const bool as_root = c.user == long_path_user::root;
    if (!as_root && !can_run_as_another_user())
        GTEST_SKIP() << needs_another_user;
    sandbox box(test_name());
    // 20 components of 200 bytes fit the path limit, and only the file's
    // name takes the whole path past it; 30 are past it themselves.
    const std::string component(200, 'd');
    const std::string name = std::string(100, 'f') + ".dat";
    std::string dir_part;
    int fd = open(box.work.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < c.components; ++i) {
        ASSERT_EQ(mkdirat(fd, component.c_str(), 0755), 0);
        // One directory early on the way, its listing the owner's alone.
        if (i == 3 && c.user == long_path_user::through_an_unlistable_directory) {
            ASSERT_EQ(fchmodat(fd, component.c_str(), 0711, 0), 0);
        }
        int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        dir_part += component + "/";
    }
    int f = openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(write(f, six.data(), six.size()), static_cast<ssize_t>(six.size()));
    close(f);
    close(fd);
    ASSERT_GT(dir_part.size() + name.size(), size_t(PATH_MAX));

    run_request r;
    r.args = {dir_part + (c.pattern ? "*.dat" : name)};
    if (!as_root) {
        r.launcher = as_another_user;
        ASSERT_EQ(chown(box.work.c_str(), another_user, another_user), 0);
        mode_t mode = c.user == long_path_user::in_an_unlistable_directory ? 0300 : 0755;
        ASSERT_EQ(chmod(box.work.c_str(), mode), 0);
    }
    sandbox::result res = box.run_with(r);
    int work = open(box.work.c_str(), O_RDONLY | O_DIRECTORY);
    remove_tree_at(work, component.c_str());
    close(work);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    box.expect_output(holds(converted(six)));
}

// clang-format off
const long_path_case long_path_cases[] = {
    {"pattern", 20, true, long_path_user::root},
    {"plain_name", 20, false, long_path_user::root},
    {"pattern_in_a_directory_past_the_limit", 30, true, long_path_user::root},
    {"plain_name_in_a_directory_past_the_limit", 30, false, long_path_user::root},
    {"plain_name_through_an_unlistable_directory", 30, false,
     long_path_user::through_an_unlistable_directory},
    {"pattern_through_an_unlistable_directory", 30, true,
     long_path_user::through_an_unlistable_directory},
    {"plain_name_from_an_unlistable_directory", 30, false,
     long_path_user::in_an_unlistable_directory},
    {"pattern_from_an_unlistable_directory", 30, true, long_path_user::in_an_unlistable_directory},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_long_path_test, testing::ValuesIn(long_path_cases), by_name());

// A block device is a disk, and "vesk.raw" that leads to the one given as
// the input is the input: refused, never written over what is read.
TEST(cli_posix, block_device_as_input_and_output_is_refused)
{
    sandbox box(test_name());
    const std::string bytes =
        stream_bytes(size_t(3) * 102400);  // a whole number of 512-byte sectors
    box.lay({file("disk.img", bytes)});
    loop_device disk((box.work / "disk.img").string());
    if (disk.name.empty())
        GTEST_SKIP() << disk.why_not;
    box.lay({symlink("vesk.raw", disk.name)});
    sandbox::result r = box.run({disk.name});
    EXPECT_TRUE(disk.detach());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal(11));
    EXPECT_EQ(read_bytes(box.work / "disk.img"), bytes) << "the device was written over";
}

// A link the program cannot follow, for want of the right to search a
// directory on its way, may lead to "vesk.raw" for all the program knows:
// code 10, and "vesk.raw" as it was.
TEST(cli_posix, input_behind_a_directory_it_may_not_search_leaves_the_output)
{
    if (!can_run_as_another_user())
        GTEST_SKIP() << needs_another_user;
    sandbox box(test_name());
    box.lay({file("locked/x.dat", six), symlink("a.dat", "locked/x.dat"), file("vesk.raw", "old")});
    ASSERT_EQ(chmod((box.work / "locked").c_str(), 0700), 0);
    ASSERT_EQ(chown((box.work / "vesk.raw").c_str(), another_user, another_user), 0);
    run_request r;
    r.launcher = as_another_user;
    r.args = {"a.dat"};
    sandbox::result res = box.run_with(r);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, fatal(10));
    box.expect_output(holds("old"));
}
#endif

// ---------------------------------------------------------------------------
// Limits of the system: a run that meets them ends with its own message,
// never with a false success or by a signal.

#ifndef _WIN32
// The program under address-space limits from where it cannot even be
// loaded up to where it converts, by name and by pattern. Below the first
// limit where it speaks, the loader or the kernel may fail to start it
// (status 127 or a signal, nothing touched). From there on every run either
// converts exactly (status 0), or ends with code 5 and "vesk.raw" as it was
// or empty; and somewhere in between memory runs out at code 5.
class cli_memory_limit_test : public testing::TestWithParam<const char *> {};

TEST_P(cli_memory_limit_test, ends_with_code_5_or_converts)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
    if (!std::string(DROMLISH_LAUNCHER).empty())
        GTEST_SKIP() << "an emulator's memory does not follow the program's address-space limit";
    sandbox box(test_name());
    const std::string input = stream_bytes(1000001);
    const std::string want = converted(input);
    const std::string stale = "stale output";
    box.lay({file("photo.dat", input), file("other.txt", "x")});
    fs::path vesk = box.work / "vesk.raw";
    bool spoke = false;
    int code_5 = 0;
    int converted_runs = 0;
    const size_t kib = 1024;
    for (size_t limit = 256 * kib; limit <= 8192 * kib; limit += 32 * kib) {
        write_bytes(vesk, stale);
        sandbox::result r = box.run({GetParam()}, limit);
        std::string got = read_bytes(vesk);
        std::string at = "at a limit of " + std::to_string(limit / kib) + " KiB";
        if (!spoke && (r.status == 127 || r.status == -1)) {
            EXPECT_EQ(r.out, "") << at;
            EXPECT_EQ(got, stale) << at << ": touched before the program ran";
            continue;
        }
        spoke = true;
        EXPECT_EQ(r.out, "") << at;
        if (r.status == 0) {
            ++converted_runs;
            EXPECT_EQ(r.err, "") << at;
            EXPECT_TRUE(got == want)
                << at << ": status 0 without the whole conversion (" << got.size() << " bytes)";
        } else {
            EXPECT_EQ(r.status, 1) << at;
            EXPECT_EQ(r.err, console(fatal(5))) << at;
            EXPECT_TRUE(got == stale || got.empty())
                << at << ": vesk.raw holds " << got.size() << " bytes";
            code_5 += r.status == 1;
        }
    }
    EXPECT_GT(code_5, 0) << "no limit ran out of memory at code 5";
    EXPECT_GT(converted_runs, 0) << "no limit converted";
}

INSTANTIATE_TEST_SUITE_P(cases, cli_memory_limit_test, testing::Values("photo.dat", "p*.dat"),
                         [](const auto &p) {
                             return std::string(
                                 p.param[0] == 'p' && p.param[1] == '*' ? "by_pattern" : "by_name");
                         });

// A file-size limit is a failed write: code 21, never the signal that
// would end the run, and "vesk.raw" keeps the whole pixels of the real
// conversion that fit, an even number of bytes. Odd limits end inside a
// pixel; small outputs fail only at the close.
struct file_size_case {
    const char *name;
    std::string input;  // a file's bytes, or empty to read from `device`
    const char *device;
    size_t limit;
    size_t kept;  // bytes of "vesk.raw" afterwards
};

class cli_file_size_test : public testing::TestWithParam<file_size_case> {};

TEST_P(cli_file_size_test, ends_with_code_21_and_whole_pixels)
{
    const file_size_case &c = GetParam();
    sandbox box(test_name());
    box.lay({file("photo.dat", c.input), file("vesk.raw", std::string(c.limit, 'x'))});
    run_request request;
    request.args = {c.device != nullptr ? c.device : "photo.dat"};
    request.file_size_limit = c.limit;
    sandbox::result r = box.run_with(request);
    EXPECT_EQ(r.status, 1) << "-1: ended by a signal";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fatal(21));
    std::string want =
        c.device != nullptr ? std::string(c.kept, '\0') : converted(c.input).substr(0, c.kept);
    box.expect_output(holds(want));
}

// clang-format off
const file_size_case file_size_cases[] = {
    {"even_limit_in_the_first_block", stream_bytes(1 << 20), nullptr, size_t(100) * 1024, size_t(100) * 1024},
    {"odd_limit_inside_a_pixel", stream_bytes(1 << 20), nullptr, 200001, 200000},
    {"odd_limit_one_past_a_block", stream_bytes(1 << 20), nullptr, 131073, 131072},
    {"small_output_fails_at_the_close", stream_bytes(300), nullptr, 101, 100},
    // An endless device runs for many pieces, until the output fails.
    {"endless_device_runs_until_the_output_fails", "", "/dev/zero", (3 << 20) + 1, 3 << 20},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_file_size_test, testing::ValuesIn(file_size_cases), by_name());

// Out of descriptors is out of a resource of the system, like memory:
// code 5, never "nothing found" or "cannot be opened". Four descriptors
// leave one over the standard streams: the directory of a pattern takes
// it, or "vesk.raw" does and the input finds none.
struct descriptor_case {
    const char *name;
    const char *arg;
    output_check vesk;
};

class cli_descriptor_test : public testing::TestWithParam<descriptor_case> {};

TEST_P(cli_descriptor_test, out_of_descriptors_is_code_5)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizers' leak check needs descriptors of its own at the exit";
    const descriptor_case &c = GetParam();
    sandbox box(test_name());
    box.lay({file("photo.dat", six), file("vesk.raw", "stale")});
    run_request request;
    request.args = {c.arg};
    request.open_files_limit = 4;
    sandbox::result r = box.run_with(request);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fatal(5));
    box.expect_output(c.vesk);
}

// clang-format off
const descriptor_case descriptor_cases[] = {
    {"by_name_the_input_finds_none", "photo.dat", holds("")},
    {"by_pattern_the_output_finds_none", "p*.dat", holds("stale")},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(cases, cli_descriptor_test, testing::ValuesIn(descriptor_cases),
                         by_name());

// The input cannot be opened, and its name now leads to "vesk.raw", which
// was another file at the lookup: what stands there may be the input, so
// "vesk.raw" is not emptied.
TEST(cli_posix, input_turned_to_the_output_as_its_opening_fails)
{
#ifdef DROMLISH_SWAP_ON_OPEN
    sandbox box(test_name());
    box.lay({file("a.dat", six), file("vesk.raw", "the input now"), symlink("link.dat", "a.dat")});
    run_request request;
    request.args = {"link.dat"};
    request.environment = {std::string("LD_PRELOAD=") + DROMLISH_SWAP_ON_OPEN};
    sandbox::result r = box.run_with(request);
    EXPECT_EQ(fs::read_symlink(box.work / "link.dat"), "vesk.raw") << "the link was not turned";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal(5));
    box.expect_output(holds("the input now"));
#else
    GTEST_SKIP() << "needs a preloaded library: native Linux builds without the sanitizers";
#endif
}
#endif

}  // namespace

namespace {

// A file past 4 GiB converts whole, on 32-bit builds too: no size or offset is
// cut to 32 bits anywhere. The input is sparse; the output is real, about
// 2.7 GiB, so the test is skipped where the disk lacks the room.
TEST(cli_large, file_past_4_gib_converts_whole)
{
    if (!std::string(DROMLISH_LAUNCHER).empty())
        GTEST_SKIP() << "too slow under an emulator";
    const uint64_t n = (uint64_t(1) << 32) + 7;
    const uint64_t pixels = n / 3;                        // two bytes are left over
    const uint64_t straddling = (uint64_t(1) << 32) / 3;  // its bytes lie on both sides of 4 GiB
    sandbox box(test_name());
    std::error_code ec;
    fs::space_info room = fs::space(box.work, ec);
    if (ec || room.available < 2 * pixels + (uint64_t(1) << 30))
        GTEST_SKIP() << "the temporary folder " << box.work << " lacks the room for a "
                     << 2 * pixels << "-byte output";

    fs::path in = box.work / "big.dat";
    write_bytes(in, "");
    fs::resize_file(in, n, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file of " << n << " bytes here: " << ec.message();
    {
        std::fstream f(in, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(3 * straddling));
        f.write("\x00\x00\xFF", 3);
        f.seekp(static_cast<std::streamoff>(3 * (pixels - 1)));
        f.write("\x12\x34\x56\xFF\xFF", 5);
    }

    sandbox::result r = box.run({"big.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    fs::path vesk = box.work / "vesk.raw";
    ASSERT_EQ(fs::file_size(vesk), 2 * pixels);
    std::ifstream out(vesk, std::ios::binary);
    char pixel[2];
    out.read(pixel, 2);
    EXPECT_EQ(std::string(pixel, 2), hex("00 00")) << "first pixel";
    out.seekg(static_cast<std::streamoff>(2 * straddling));
    out.read(pixel, 2);
    EXPECT_EQ(std::string(pixel, 2), hex("F8 00")) << "pixel across the 4 GiB mark";
    out.seekg(static_cast<std::streamoff>(2 * (pixels - 1)));
    out.read(pixel, 2);
    EXPECT_EQ(std::string(pixel, 2), hex("51 A2")) << "last pixel";
}

}  // namespace
