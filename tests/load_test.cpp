// Reading an input piece by piece, while another program may change it:
// the run must end cleanly, and the output must be the conversion of real
// bytes of the file, never of zeros that stood in for bytes it did not
// have. Each case runs the driver's steps, and changes the file between
// two of the conversion's reads.
//
// This file defines read() (below), which the C library's fortified
// headers would define inline themselves; they are not wanted here. The
// program's own files keep them.
#undef _FORTIFY_SOURCE
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "case_names.h"
#include "convert.h"
#include "expected_output.h"
#include "input.h"
#include "output.h"
#include "platform.h"
#include "test_files.h"

#ifndef _WIN32
#include <sys/syscall.h>
#include <unistd.h>

// The reads of one descriptor, seen by the test: this definition of read(),
// in the test program, is the one the program's own read_file calls (the C
// library's comes after it). Before each read of `watched_fd` it tells
// `before_read` how many came before, then hands the call to the system.
namespace {
int watched_fd = -1;
size_t reads_seen = 0;
void (*before_read)(size_t reads_before) = nullptr;
}  // namespace

extern "C" ssize_t read(int fd, void *buf, size_t nbytes)
{
    if (fd == watched_fd && before_read != nullptr)
        before_read(reads_seen++);
    return syscall(SYS_read, fd, buf, nbytes);
}

namespace {
// Calls `hook` before each read of `in` from now on; null: no more.
void watch_reads(os_file in, void (*hook)(size_t reads_before))
{
    watched_fd = hook != nullptr ? in : -1;
    reads_seen = 0;
    before_read = hook;
}
const bool reads_watched = true;
}  // namespace
#else
// Windows does not let a file be cut short while it is read: the reads go
// unwatched, and only the cases that change nothing run.
namespace {
size_t reads_seen = 0;
void watch_reads(os_file, void (*)(size_t)) {}
const bool reads_watched = false;
}  // namespace
#endif

namespace fs = std::filesystem;

namespace {

const size_t kib = size_t(1) << 10;
const size_t mib = size_t(1) << 20;

std::string random_bytes(size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    std::mt19937 random(seed);
    for (char &b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// A change to the file, made just before the reader is asked for piece
// number `before_piece` (0: before the first).
struct change {
    enum kind_t { cut_to, regrow_with_new_bytes_to, regrow_with_zeros_to } kind;
    size_t before_piece;
    size_t length;
};

struct load_case {
    const char *name;
    size_t size;  // the file as listed and opened
    std::vector<change> changes;
};

void apply(const change &c, const fs::path &path, std::string *content)
{
    switch (c.kind) {
    case change::cut_to:
        fs::resize_file(path, c.length);
        content->resize(c.length);
        break;
    case change::regrow_with_zeros_to:
        fs::resize_file(path, c.length);
        content->resize(c.length, '\0');
        break;
    case change::regrow_with_new_bytes_to: {
        std::string more = random_bytes(c.length - content->size(), 99);
        std::ofstream f(path, std::ios::binary | std::ios::app);
        f.write(more.data(), static_cast<std::streamsize>(more.size()));
        *content += more;
        break;
    }
    }
}

class load_test : public testing::TestWithParam<load_case> {};

// What the hook changes, and where.
const load_case *current_case = nullptr;
fs::path current_path;
std::string current_content;

// A read of a file on a disk fetches a whole piece (but at the end), so
// the read before which a change is made is the piece it is made before.
void change_before(size_t piece)
{
    for (const change &ch : current_case->changes)
        if (ch.before_piece == piece)
            apply(ch, current_path, &current_content);
}

TEST_P(load_test, output_is_the_conversion_of_real_bytes)
{
    const load_case &c = GetParam();
    if (!reads_watched && !c.changes.empty())
        GTEST_SKIP() << "Windows does not let a file be cut short while it is read";
    fs::path previous = fs::current_path();
    fs::path dir = fresh_temp_dir("dromlish-load-" + std::string(c.name));
    fs::current_path(dir);  // where "vesk.raw" is written
    fs::path path = dir / "in.dat";
    std::string content = random_bytes(c.size, 7);
    {
        std::ofstream f(path, std::ios::binary);
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    input_entry entry;
    ASSERT_EQ(find_input(path.c_str(), &entry), step_done);
    ASSERT_EQ(entry.size, c.size);
    EXPECT_EQ(fs::path(found_name(&entry)), fs::path("in.dat"));
    uint8_t *buffer = alloc_input_buffer();
    ASSERT_NE(buffer, nullptr);
    os_file in;
    file_info info;
    ASSERT_EQ(open_input(&entry, &in, &info), step_done);
    ASSERT_EQ(info.kind, file_disk);
    output_file out;
    ASSERT_EQ(open_output(&out), step_done);

    input_reader reader;
    start_input(&reader, in, &info, entry.size, buffer);
    current_case = &c;
    current_path = path;
    current_content = content;
    watch_reads(in, change_before);
    conversion result = convert_input(&reader, &out);
    size_t reads = reads_seen;
    watch_reads(in, nullptr);
    content = current_content;
    ASSERT_EQ(result, conversion_done);
    if (reads_watched) {
        ASSERT_GT(reads, 0u) << "the program's reads did not come through the test's read()";
    }
    ASSERT_TRUE(close_output(&out));
    std::string got = read_bytes("vesk.raw");
    // What the file holds at the end is real at every offset: the bytes
    // kept from before a cut, and whatever came after.
    std::string want = converted(content.substr(0, c.size));
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the output is not the conversion of the file's bytes";

    free_input_buffer(buffer);
    end_search(&entry);
    close_file(in);
    fs::current_path(previous);
    fs::remove_all(dir);
}

// A read asks for a piece at most: the rows around its length end the
// file just before, on and after the boundary, in the middle of a pixel or
// not, so that the last piece is short, whole or one of a few bytes.
const size_t piece = input_piece_bytes;

const load_case load_cases[] = {
    {"two_bytes_short_of_a_piece", piece - 2, {}},
    {"one_byte_short_of_a_piece", piece - 1, {}},
    {"one_piece", piece, {}},
    {"one_byte_past_a_piece", piece + 1, {}},
    {"two_bytes_past_a_piece", piece + 2, {}},
    {"a_pixel_past_a_piece", piece + 3, {}},
    {"large_unchanged", 8 * mib + 2, {}},
    {"small_unchanged", 300 * kib + 1, {}},
    {"cut_inside_a_page_before_reading", 8 * mib + 5, {{change::cut_to, 0, 5 * mib + 1}}},
    {"cut_at_a_page_boundary_before_reading", 8 * mib + 5, {{change::cut_to, 0, 5 * mib}}},
    {"cut_to_nothing_before_reading", 8 * mib, {{change::cut_to, 0, 0}}},
    {"last_byte_lost_before_reading", 6 * mib + 1, {{change::cut_to, 0, 6 * mib}}},
    {"cut_inside_a_page_while_reading", 8 * mib + 5, {{change::cut_to, 1, 5 * mib + 1}}},
    {"cut_at_a_page_boundary_while_reading", 8 * mib + 5, {{change::cut_to, 1, 5 * mib}}},
    // The file is cut, then grows back, new bytes or zeros, while it is
    // read: every byte read is the file's own at the moment of its read.
    {"cut_then_regrown_with_new_bytes",
     8 * mib + 5,
     {{change::cut_to, 1, 5 * mib + 1}, {change::regrow_with_new_bytes_to, 2, 8 * mib + 5}}},
    {"cut_then_regrown_with_zeros",
     8 * mib + 5,
     {{change::cut_to, 1, 5 * mib + 1}, {change::regrow_with_zeros_to, 2, 8 * mib + 5}}},
    {"small_cut_then_regrown",
     1 * mib + 5,
     {{change::cut_to, 1, 600 * kib + 1}, {change::regrow_with_new_bytes_to, 2, 1 * mib + 5}}},
    {"grown_past_its_listing", 5 * mib + 1, {{change::regrow_with_new_bytes_to, 1, 7 * mib}}},
};

INSTANTIATE_TEST_SUITE_P(cases, load_test, testing::ValuesIn(load_cases), by_name());

}  // namespace
