// The decision that protects the input: "vesk.raw" is emptied only when
// the two files, once open, are known to be two. The decision is taken on
// the open files, so a link that changes its target between the lookup and
// the opening is judged by where it leads when opened; and an input that
// cannot be opened is judged by what stands in its place.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "case_names.h"
#include "open_files.h"
#include "test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include "loop_device.h"
#endif

namespace fs = std::filesystem;

namespace {

// A fresh directory to work in, as the program does, left at the end.
class in_fresh_directory : public testing::Test {
protected:
    fs::path dir;
    fs::path previous;

    void enter(const std::string &name)
    {
        previous = fs::current_path();
        dir = fresh_temp_dir("dromlish-open-files-" + name);
        fs::current_path(dir);
    }
    void TearDown() override
    {
        if (previous.empty())
            return;
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

struct identity_case {
    const char *name;
    const char *target_at_lookup;  // where link.dat leads when it is looked up
    const char *target_at_open;    // and when the files are opened
    files_opened result;
};

class open_files_test : public in_fresh_directory,
                        public testing::WithParamInterface<identity_case> {};

TEST_P(open_files_test, decided_on_the_open_files)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links";
#endif
    const identity_case &c = GetParam();
    enter(c.name);
    write_bytes("a.dat", "input bytes");
    write_bytes("vesk.raw", "older output");
    fs::create_symlink(c.target_at_lookup, "link.dat");

    input_entry entry;
    const fs::path link("link.dat");  // the pattern outlives the entry
    ASSERT_EQ(find_input(link.c_str(), &entry), step_done);
    fs::remove("link.dat");
    fs::create_symlink(c.target_at_open, "link.dat");

    os_file in;
    file_info in_info;
    output_file out;
    ASSERT_EQ(open_files(&entry, &in, &in_info, &out), c.result);
    EXPECT_EQ(read_bytes("a.dat"), "input bytes");
    if (c.result == files_open) {
        EXPECT_EQ(read_bytes("vesk.raw"), "");
        EXPECT_TRUE(close_output(&out));
        close_file(in);
    } else {
        EXPECT_EQ(read_bytes("vesk.raw"), "older output");
    }
    end_search(&entry);
}

const identity_case identity_cases[] = {
    {"link_turned_to_the_output", "a.dat", "vesk.raw", files_input_is_output},
    {"link_turned_away_from_the_output", "vesk.raw", "a.dat", files_input_is_output},
    {"link_to_the_output_throughout", "vesk.raw", "vesk.raw", files_input_is_output},
    {"link_to_another_file_throughout", "a.dat", "a.dat", files_open},
};

INSTANTIATE_TEST_SUITE_P(cases, open_files_test, testing::ValuesIn(identity_cases), by_name());

#ifndef _WIN32
// A block device is the disk it holds: a link that leads to the device only
// once the files are opened, while "vesk.raw" leads to it too, is the
// output, never a device the input is read from as the output writes over
// it.
TEST_F(in_fresh_directory, block_device_turned_to_as_the_output_is_refused)
{
    enter("block-device");
    const std::string bytes(size_t(3) * 102400, '\x5a');  // a whole number of 512-byte sectors
    write_bytes("disk.img", bytes);
    write_bytes("a.dat", "input bytes");
    loop_device disk((dir / "disk.img").string());
    if (disk.name.empty())
        GTEST_SKIP() << disk.why_not;
    const std::string device = disk.name;
    fs::create_symlink(device, "vesk.raw");
    fs::create_symlink("a.dat", "link.dat");

    input_entry entry;
    const fs::path link("link.dat");
    ASSERT_EQ(find_input(link.c_str(), &entry), step_done);
    fs::remove("link.dat");
    fs::create_symlink(device, "link.dat");
    os_file in;
    file_info in_info;
    output_file out;
    files_opened opened = open_files(&entry, &in, &in_info, &out);
    if (opened == files_open) {
        close_output(&out);
        close_file(in);
    }
    end_search(&entry);
    EXPECT_TRUE(disk.detach());
    EXPECT_EQ(opened, files_input_is_output);
    EXPECT_EQ(read_bytes("disk.img"), bytes);
}
#endif

// Holds "vesk.raw" so that opening it for reading fails, as another
// program may at any moment: on Windows by sharing it with writers only,
// on POSIX by leaving the process no descriptor to spare. Released at the
// end of the scope.
struct opening_refused {
#ifdef _WIN32
    HANDLE held;
    opening_refused()
    {
        held = CreateFileW(L"vesk.raw", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~opening_refused() { CloseHandle(held); }
    bool in_force() const { return held != INVALID_HANDLE_VALUE; }
#else
    rlimit previous{};
    bool set = false;
    opening_refused()
    {
        // The lowest free descriptor: below it every one is taken.
        int lowest = dup(0);
        close(lowest);
        set = lowest > 0 && getrlimit(RLIMIT_NOFILE, &previous) == 0;
        rlimit cut = previous;
        cut.rlim_cur = static_cast<rlim_t>(lowest);
        set = set && setrlimit(RLIMIT_NOFILE, &cut) == 0;
    }
    ~opening_refused()
    {
        if (set)
            setrlimit(RLIMIT_NOFILE, &previous);
    }
    bool in_force() const { return set; }
#endif
};

// The input that cannot be opened is "vesk.raw" itself: what stands in its
// place is told, so that it is never the file emptied.
TEST_F(in_fresh_directory, unopenable_input_is_told_from_the_output)
{
    enter("unopenable");
    write_bytes("vesk.raw", "older output");
    input_entry entry;
    const fs::path name("vesk.raw");
    ASSERT_EQ(find_input(name.c_str(), &entry), step_done);
    output_file out;
    ASSERT_EQ(open_output(&out), step_done);
    os_file in;
    file_info in_info;
    step_result opened;
    {
        opening_refused refused;
        ASSERT_TRUE(refused.in_force());
        opened = open_input(&entry, &in, &in_info);
    }
    ASSERT_NE(opened, step_done);
    EXPECT_EQ(in_info.kind, file_disk);
    EXPECT_TRUE(may_be_one_file(&in_info, &out.info)) << "the input may be emptied";
    abandon_output(&out, kept_untouched);
    EXPECT_EQ(read_bytes("vesk.raw"), "older output");
    end_search(&entry);
}

// One file is one file however it changes between its two openings: what
// names it stays the same while it is written (under Wine, a file's
// creation time is the time of its last change).
TEST_F(in_fresh_directory, file_written_between_its_openings_is_still_one)
{
    enter("written-between");
    write_bytes("vesk.raw", "older output");
    fs::create_hard_link("vesk.raw", "a.dat");
    input_entry entry;
    const fs::path name("a.dat");
    ASSERT_EQ(find_input(name.c_str(), &entry), step_done);
    output_file out;
    ASSERT_EQ(open_output(&out), step_done);
    bool failed = false;
    EXPECT_EQ(write_file(out.file, "changed", 7, &failed), 7u);
    ASSERT_FALSE(failed);
    os_file in;
    file_info in_info;
    ASSERT_EQ(open_input(&entry, &in, &in_info), step_done);
    EXPECT_TRUE(may_be_one_file(&in_info, &out.info)) << "the input may be emptied";
    close_file(in);
    abandon_output(&out, kept_untouched);
    end_search(&entry);
}

// The rule itself, for every kind of file on either side.
struct rule_case {
    const char *name;
    file_info a;
    file_info b;
    bool may_be_one;
};

file_info disk(uint64_t volume, uint64_t index)
{
    return {file_disk, true, 0, true, {volume, index, 0}};
}
const file_info unidentified_disk = {file_disk, true, 0, false, {0, 0, 0}};
const file_info stream = {file_stream, false, 0, false, {0, 0, 0}};
const file_info absent = {file_absent, false, 0, false, {0, 0, 0}};
const file_info unknown = {file_unknown, false, 0, false, {0, 0, 0}};

class may_be_one_file_test : public testing::TestWithParam<rule_case> {};

TEST_P(may_be_one_file_test, rule)
{
    const rule_case &c = GetParam();
    EXPECT_EQ(may_be_one_file(&c.a, &c.b), c.may_be_one);
    EXPECT_EQ(may_be_one_file(&c.b, &c.a), c.may_be_one) << "the rule is not symmetric";
}

const rule_case rule_cases[] = {
    {"one_disk_file", disk(1, 7), disk(1, 7), true},
    {"two_files_on_one_disk", disk(1, 7), disk(1, 8), false},
    {"same_index_on_two_disks", disk(1, 7), disk(2, 7), false},
    {"unidentified_disk_file", unidentified_disk, disk(1, 7), true},
    {"a_pipe_or_a_device", stream, disk(1, 7), false},
    {"a_pipe_beside_an_unidentified_file", stream, unidentified_disk, false},
    {"nothing_there", absent, disk(1, 7), false},
    {"nothing_there_beside_an_unknown", absent, unknown, false},
    {"what_stands_there_unknown", unknown, disk(1, 7), true},
};

INSTANTIATE_TEST_SUITE_P(cases, may_be_one_file_test, testing::ValuesIn(rule_cases), by_name());

// An output abandoned after a failure gets nothing more: the pixels its
// buffer still holds are dropped, not written out at the close.
TEST_F(in_fresh_directory, abandoned_output_gets_nothing_more)
{
    enter("abandoned");
    write_bytes("vesk.raw", "older output");
    output_file out;
    ASSERT_EQ(open_output(&out), step_done);
    memcpy(out.block, "pixels", 6);
    out.buffered = 6;
    EXPECT_TRUE(abandon_output(&out, kept_untouched));
    EXPECT_EQ(read_bytes("vesk.raw"), "older output");
}

}  // namespace
