// Loading a large input and converting it while another program cuts the
// file short: the run must end cleanly, with the pixels of the bytes that
// are still the file's and nothing made up for the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "convert.h"
#include "input.h"
#include "expected_output.h"

namespace fs = std::filesystem;

namespace {

struct shrink_case {
    const char *name;
    size_t size;       // the file as listed and opened
    size_t shrink_to;  // its length once the buffer is loaded
};

void PrintTo(const shrink_case &c, std::ostream *os) { *os << c.name; }

class load_test : public testing::TestWithParam<shrink_case> {};

TEST_P(load_test, file_cut_short_after_loading)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not let a file be cut short while it is read";
#endif
    const shrink_case &c = GetParam();
    fs::path dir = fs::temp_directory_path() / ("dromlish-load-" + std::string(c.name));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path path = dir / "in.dat";
    std::string content(c.size, '\0');
    std::mt19937 random(7);
    for (char &b : content)
        b = static_cast<char>(random());
    {
        std::ofstream f(path, std::ios::binary);
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    input_entry entry;
    ASSERT_TRUE(find_input(path.string().c_str(), &entry));
    ASSERT_EQ(entry.size, c.size);
    EXPECT_STREQ(entry.name, "in.dat");
    uint8_t *buffer = alloc_input_buffer(entry.size);
    ASSERT_NE(buffer, nullptr);
    FILE *in = open_input(&entry);
    ASSERT_NE(in, nullptr);
    uint64_t delivered = 0;
    ASSERT_TRUE(read_input(in, buffer, entry.size, &delivered));
    ASSERT_EQ(delivered, c.size);

    fs::resize_file(path, c.shrink_to);

    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(convert_buffer(buffer, delivered, out));
    uint64_t kept = input_bytes_kept(in, delivered);
    EXPECT_EQ(kept, c.shrink_to);
    if (kept < delivered) {
        ASSERT_TRUE(cut_output(out, kept));
    }
    ASSERT_EQ(fflush(out), 0);
    rewind(out);
    std::string got;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;)
        got.append(chunk, n);
    fclose(out);
    EXPECT_TRUE(got == converted(content.substr(0, c.shrink_to)))
        << "output of " << got.size() << " bytes is not the pixels of the first " << c.shrink_to
        << " bytes";

    free_input_buffer(buffer, entry.size);
    end_search(&entry);
    close_input(in);
    fs::remove_all(dir);
}

const size_t mib = size_t(1) << 20;

const shrink_case shrink_cases[] = {
    {"unchanged", 8 * mib + 2, 8 * mib + 2},
    {"cut_inside_a_page", 8 * mib + 5, 5 * mib + 1},
    {"cut_at_a_page_boundary", 8 * mib + 5, 5 * mib},
    {"cut_to_nothing", 8 * mib, 0},
    {"last_byte_lost", 6 * mib + 1, 6 * mib},
};

INSTANTIATE_TEST_SUITE_P(cases, load_test, testing::ValuesIn(shrink_cases),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
