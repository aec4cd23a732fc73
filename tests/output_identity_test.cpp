// The decision that protects the input: "vesk.raw" is emptied only when
// the two files, once open, are not one and the same. The decision is
// taken on the open files, so a link that changes its target between the
// lookup and the opening is judged by where it leads when opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "input.h"
#include "output.h"
#include "platform.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

struct identity_case {
    const char *name;
    const char *target_at_lookup;  // where link.dat leads when it is looked up
    const char *target_at_open;    // and when it is opened
    bool same;                     // the input turns out to be "vesk.raw"
};

void PrintTo(const identity_case &c, std::ostream *os) { *os << c.name; }

class output_identity_test : public testing::TestWithParam<identity_case> {
protected:
    fs::path dir;
    fs::path previous;

    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "symbolic links";
#endif
        previous = fs::current_path();
        dir = fresh_temp_dir("dromlish-identity-" + std::string(GetParam().name));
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

TEST_P(output_identity_test, decided_on_the_open_files)
{
    const identity_case &c = GetParam();
    write_bytes("a.dat", "input bytes");
    write_bytes("vesk.raw", "older output");
    fs::create_symlink(c.target_at_lookup, "link.dat");

    input_entry entry;
    const fs::path link("link.dat");  // the pattern outlives the entry
    ASSERT_EQ(find_input(link.c_str(), &entry), step_done);
    fs::remove("link.dat");
    fs::create_symlink(c.target_at_open, "link.dat");

    output_file out;
    ASSERT_EQ(open_output(&out), step_done);
    EXPECT_EQ(read_bytes("vesk.raw"), "older output") << "opening the output emptied it";
    FILE *in = nullptr;
    file_info in_info;
    ASSERT_EQ(open_input(&entry, &in, &in_info), step_done);
    EXPECT_EQ(same_file(&in_info, &out.info), c.same);
    if (!c.same) {
        EXPECT_TRUE(empty_output(&out));
        EXPECT_EQ(read_bytes("vesk.raw"), "");
    }
    EXPECT_EQ(read_bytes("a.dat"), "input bytes");
    EXPECT_TRUE(close_output(&out));
    fclose(in);
    end_search(&entry);
}

const identity_case identity_cases[] = {
    {"link_turned_to_the_output", "a.dat", "vesk.raw", true},
    {"link_turned_away_from_the_output", "vesk.raw", "a.dat", false},
    {"link_to_the_output_throughout", "vesk.raw", "vesk.raw", true},
};

INSTANTIATE_TEST_SUITE_P(cases, output_identity_test, testing::ValuesIn(identity_cases),
                         [](const auto &p) { return std::string(p.param.name); });

// An output abandoned after a failure gets nothing more: the pixels its
// stream still holds are dropped, not written out at the close.
TEST(output_abandoned, stream_holds_nothing_for_the_file)
{
    fs::path previous = fs::current_path();
    fs::path dir = fresh_temp_dir("dromlish-abandoned");
    fs::current_path(dir);
    write_bytes("vesk.raw", "older output");
    output_file out;
    ASSERT_EQ(open_output(&out), step_done);
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(write_output(&out, pixels, sizeof pixels));
    abandon_output(&out, kept_untouched);
    EXPECT_EQ(read_bytes("vesk.raw"), "older output");
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
