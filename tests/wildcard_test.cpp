/*
 * Checks wildcard_match against a table of patterns and file names, one generated test for each
 * row. Together the rows fix the matching rules: the pattern must cover the whole name, '*' takes
 * any run of bytes, even an empty one, '?' takes one character, and everything else, brackets and
 * backslashes included, stands for itself. A change to the matcher that alters one of these rules
 * shows up as a failure under that row's name.
 */
#include <gtest/gtest.h>

#include "case_names.h"
#include "wildcard.h"

namespace {

struct match_case {
    const char *name;
    // In a literal a \x escape runs on over every hex digit that follows, so text beginning with 0
    // to 9 or a to f after a byte needs a split literal.
    const char *pattern;
    const char *file;
    bool matches;
};

class wildcard_test : public testing::TestWithParam<match_case> {};

TEST_P(wildcard_test, matches_as_documented)
{
    const match_case &c = GetParam();
    // The message shows both strings, since the name of a test does not tell what was compared.
    EXPECT_EQ(wildcard_match(c.pattern, c.file), c.matches)
        << "pattern \"" << c.pattern << "\" against \"" << c.file << "\"";
}

const match_case match_cases[] = {
    {"plain_name_matches_itself", "photo.dat", "photo.dat", true},
    {"plain_name_is_whole", "photo.dat", "photo.dat2", false},
    {"plain_name_not_a_prefix", "photo.dat", "photo.da", false},
    {"case_sensitive", "photo.dat", "Photo.dat", false},
    {"star_matches_nothing", "photo*.dat", "photo.dat", true},
    {"star_matches_a_run", "*.dat", "a.b.c.dat", true},
    {"star_matches_dots", "a*b", "a...b", true},
    {"star_alone_matches_anything", "*", "x", true},
    {"star_alone_matches_hidden_names", "*", ".hidden", true},
    {"star_then_literal_must_end_there", "*.dat", "a.dat.bak", false},
    {"two_stars", "*a*b*", "xxaxxbxx", true},
    {"two_stars_in_order", "*b*a", "ab", false},
    {"star_backtracks_over_a_false_start", "*ab", "aab", true},
    {"star_backtracks_many_times", "*aab", "aaaaab", true},
    {"question_mark_one_character", "?.dat", "a.dat", true},
    {"question_mark_not_zero", "?.dat", ".dat", false},
    {"question_mark_not_two", "?.dat", "ab.dat", false},
    {"question_mark_matches_a_dot", "a?b", "a.b", true},
    {"question_mark_then_star", "?*", "a", true},
    {"question_mark_needs_a_character", "?*", "", false},
    {"brackets_are_plain", "[ab].dat", "[ab].dat", true},
    {"brackets_are_no_class", "[ab].dat", "a.dat", false},
    {"backslash_is_plain", "a\\*", "a\\x", true},
    {"backslash_escapes_nothing", "a\\*", "a*", false},
    {"high_bytes_compare_as_bytes", "\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
    {"empty_pattern_matches_only_empty", "", "", true},
    {"empty_pattern_not_a_name", "", "a", false},
    {"trailing_stars_match_nothing", "a**", "a", true},
    // '?' takes a whole UTF-8 character, and a single byte where the bytes
    // there are no well-formed sequence.
    {"question_mark_two_byte_character", "?.dat", "\xC3\xA9.dat", true},
    {"question_mark_three_byte_character", "?.dat", "\xE2\x82\xAC.dat", true},
    {"question_mark_four_byte_character", "?.dat", "\xF0\x9F\x98\x80.dat", true},
    {"question_mark_highest_character", "?", "\xF4\x8F\xBF\xBF", true},
    {"question_mark_last_before_surrogates", "?", "\xED\x9F\xBF", true},
    {"question_mark_takes_the_whole_character", "??", "\xC3\xA9", false},
    {"two_question_marks_two_characters", "??", "\xC3\xA9\xE2\x82\xAC", true},
    {"question_mark_not_half_a_character", "?\xA9", "\xC3\xA9", false},
    {"question_mark_one_of_two_invalid_bytes", "?\xFE.dat", "\xFF\xFE.dat", true},
    {"question_mark_lone_continuation_byte", "?", "\x80", true},
    {"question_mark_continuation_bytes_one_by_one", "??", "\x80\xBF", true},
    {"question_mark_truncated_sequence_bytewise", "??", "\xE2\x82", true},
    {"question_mark_truncated_sequence_not_whole", "?", "\xE2\x82", false},
    {"question_mark_truncated_before_ascii", "??.dat", "\xE2\x82.dat", true},
    {"question_mark_overlong_bytewise", "??", "\xC0\x80", true},
    {"question_mark_overlong_not_whole", "?", "\xC0\x80", false},
    {"question_mark_overlong_three_bytes_not_whole", "?", "\xE0\x80\xAF", false},
    {"question_mark_surrogate_bytewise", "???", "\xED\xA0\x80", true},
    {"question_mark_surrogate_not_whole", "?", "\xED\xA0\x80", false},
    {"question_mark_past_highest_bytewise", "????", "\xF4\x90\x80\x80", true},
    {"question_mark_past_highest_not_whole", "?", "\xF4\x90\x80\x80", false},
    {"question_mark_invalid_then_character", "??", "\xFF\xC3\xA9", true},
    {"star_splits_a_character", "*\xA9", "\xC3\xA9", true},
    {"star_then_question_mark_whole_character", "*?", "\xC3\xA9", true},
    {"star_then_question_marks_inside_a_character", "*??", "\xF0\x9F\x98\x80", true},
    {"star_then_too_many_question_marks", "*????", "\xF0\x9F\x98\x80", false},
    {"question_mark_then_star_after_a_character", "?*", "\xE2\x82\xAC.dat", true},
    {"question_mark_between_stars_may_start_inside", "*?*??x", "\xF0\x9F\x98\x80x", true},
};

// by_name() supplies the test names; GoogleTest wants them unique within the suite and made of
// ASCII letters, digits and underscores, so new rows should keep to that form.
INSTANTIATE_TEST_SUITE_P(cases, wildcard_test, testing::ValuesIn(match_cases), by_name());

}  // namespace
