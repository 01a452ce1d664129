// What parsing a hostile item key costs in memory: the key's own size a few
// times over at most, however many commas or brackets it holds. Every
// allocation of this test program goes through the counting operators.
#include "orvsysinfo.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "counting_new.h"

namespace
{

struct hostile_key
{
	const char* what;
	std::string text;
	bool parses;
};

void PrintTo(const hostile_key& c, std::ostream* os)
{
	*os << c.what;
}

std::string repeated(const char* piece, size_t times)
{
	std::string text;

	for (size_t i = 0; i < times; i++)
		text += piece;

	return text;
}

// Keys of about 64 KiB, the most a passive request brings.
constexpr size_t hostile_size = 65536;

class item_key_memory : public testing::TestWithParam<hostile_key>
{
};

TEST_P(item_key_memory, parsing_costs_a_few_times_the_key_at_most)
{
	const hostile_key& c = GetParam();
	// The text itself, the copies parsing makes of it (the raw block and the
	// parameters), and the fixed cost of the most parameters a request holds.
	const long long bound = 4 * static_cast<long long>(c.text.size()) +
			static_cast<long long>(ORV_ITEM_PARAMS_MAX) * 2 * static_cast<long long>(sizeof(std::string));
	orv_item_request request;

	const long long before = counting_new::live_bytes();

	counting_new::restart_peak();
	const int rc = orv_parse_item_request(c.text.c_str(), request);
	const long long peak = counting_new::peak_bytes() - before;

	EXPECT_EQ(c.parses ? SUCCEED : FAIL, rc);
	EXPECT_LE(peak, bound) << "parsing " << c.text.size() << " bytes took up to " << peak << " bytes";
}

INSTANTIATE_TEST_SUITE_P(hostile, item_key_memory, testing::Values(
		hostile_key{"commas", "k[" + std::string(hostile_size, ',') + "]", false},
		hostile_key{"empty_quoted_params", "k[" + repeated("\"\",", hostile_size / 3) + "\"\"]", false},
		hostile_key{"one_byte_params", "k[" + repeated("a,", hostile_size / 2) + "a]", false},
		hostile_key{"deep_brackets", "k[" + std::string(hostile_size / 2, '[') +
				std::string(hostile_size / 2, ']') + "]", true},
		hostile_key{"brackets_and_commas", "k[" + repeated("[,],", hostile_size / 4) + "x]", false},
		hostile_key{"widest_check_list_key", "k[" + std::string(ORV_ITEM_PARAMS_MAX - 1, ',') + "]", true},
		hostile_key{"one_parameter_too_many", "k[" + std::string(ORV_ITEM_PARAMS_MAX, ',') + "]", false}),
		[](const testing::TestParamInfo<hostile_key>& info) { return std::string(info.param.what); });

// The bound leaves every key that fits a 2048-byte field as it was: the most
// parameters such a key can hold are parsed, each one as written.
TEST(item_key_params_bound, every_key_of_a_check_list_field_parses)
{
	const std::string widest = "k[" + std::string(2044, ',') + "]";

	ASSERT_EQ(2047u, widest.size());

	orv_item_request request;

	ASSERT_EQ(SUCCEED, orv_parse_item_request(widest.c_str(), request));
	EXPECT_EQ(2045, request.param_count());
	EXPECT_EQ(2045, orv_count_key_params(std::string(2044, ',').c_str()));
	EXPECT_STREQ("", orv_item_param(request, 2044));
}

}  // namespace
