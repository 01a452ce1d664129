// A WMI property's value by its declared CIM type, against a variant that
// converts as the system's variant conversion does: VT_I4 is signed and
// widens with its sign, a VT_BSTR converts to a number only when its text
// is one that fits, VT_NULL has no text, and booleans read "True"/"False".
#include "windows_items/wmi/wmi_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace
{

constexpr int32_t CIM_SINT32 = 3, CIM_REAL64 = 5, CIM_STRING = 8, CIM_BOOLEAN = 11, CIM_UINT16 = 18,
		  CIM_FLAG_ARRAY = 0x2000;
constexpr uint16_t VT_BOOL = 11;

class fake_variant : public orv_wmi_variant
{
public:
	uint16_t vt = ORV_VT_EMPTY;
	int64_t number = 0;  // the signed value of an integer variant
	double floating = 0;
	std::string text;  // of VT_BSTR
	bool boolean = false;

	uint16_t type() const override { return vt; }

	bool to_i8(int64_t& value) override
	{
		if (is_integer())
		{
			value = number;
			return true;
		}
		if (ORV_VT_BSTR == vt)
		{
			// Text that is no number, or one beyond the signed 64-bit range,
			// is refused (a type mismatch or an overflow).
			try
			{
				std::size_t used = 0;
				value = std::stoll(text, &used);
				return used == text.size();
			}
			catch (const std::exception&)
			{
				return false;
			}
		}
		return false;
	}

	bool to_r8(double& value) override
	{
		if (ORV_VT_R4 == vt || ORV_VT_R8 == vt)
		{
			value = floating;
			return true;
		}
		return false;
	}

	bool to_text(std::string& value) override
	{
		if (is_integer())
			value = std::to_string(number);
		else if (ORV_VT_BSTR == vt)
			value = text;
		else if (VT_BOOL == vt)
			value = boolean ? "True" : "False";
		else if (ORV_VT_R8 == vt)
			value = std::to_string(floating);
		else
			return false;
		return true;
	}

private:
	bool is_integer() const { return ORV_VT_I2 == vt || ORV_VT_I4 == vt || ORV_VT_UI1 == vt; }
};

fake_variant i4(int32_t bits)
{
	fake_variant v;
	v.vt = ORV_VT_I4;
	v.number = bits;
	return v;
}

fake_variant bstr(const std::string& text, uint16_t flags = 0)
{
	fake_variant v;
	v.vt = static_cast<uint16_t>(ORV_VT_BSTR | flags);
	v.text = text;
	return v;
}

fake_variant boolean(bool b)
{
	fake_variant v;
	v.vt = VT_BOOL;
	v.boolean = b;
	return v;
}

fake_variant r8(double d)
{
	fake_variant v;
	v.vt = ORV_VT_R8;
	v.floating = d;
	return v;
}

fake_variant null_value()
{
	fake_variant v;
	v.vt = ORV_VT_NULL;
	return v;
}

// The outcome in one text: "u:<unsigned bits>", "d:<double>", "t:<text>" or
// "none".
std::string outcome(const orv_wmi_value& value)
{
	switch (value.kind)
	{
		case orv_wmi_kind::integer:
			return "u:" + std::to_string(static_cast<uint64_t>(value.integer));
		case orv_wmi_kind::floating:
			return "d:" + std::to_string(value.floating);
		case orv_wmi_kind::text:
			return "t:" + value.text;
		default:
			return "none";
	}
}

TEST(wmi_convert, numbers_by_their_declared_type)
{
	struct
	{
		const char* what;
		int32_t cim_type;
		fake_variant variant;
		const char* typed;
		const char* text;
	} cases[] = {
		{"uint32 all ones", ORV_CIM_UINT32, i4(-1), "u:4294967295", "t:4294967295"},
		{"uint32 high bit", ORV_CIM_UINT32, i4(std::numeric_limits<int32_t>::min()), "u:2147483648",
				"t:2147483648"},
		{"uint32 small", ORV_CIM_UINT32, i4(42), "u:42", "t:42"},
		{"uint16 in VT_I4", CIM_UINT16, i4(65535), "u:65535", "t:65535"},
		{"sint32 negative", CIM_SINT32, i4(-1), "u:18446744073709551615", "t:-1"},
		{"uint64 maximum", ORV_CIM_UINT64, bstr("18446744073709551615"), "u:18446744073709551615",
				"t:18446744073709551615"},
		{"uint64 beyond 32 bits", ORV_CIM_UINT64, bstr("8589934592"), "u:8589934592", "t:8589934592"},
		{"uint64 zero", ORV_CIM_UINT64, bstr("0"), "u:0", "t:0"},
		{"uint64 negative text", ORV_CIM_UINT64, bstr("-1"), "none", "t:-1"},
		{"uint64 beyond 64 bits", ORV_CIM_UINT64, bstr("18446744073709551616"), "none",
				"t:18446744073709551616"},
		{"sint64 maximum", ORV_CIM_SINT64, bstr("9223372036854775807"), "u:9223372036854775807",
				"t:9223372036854775807"},
		{"sint64 minimum", ORV_CIM_SINT64, bstr("-9223372036854775808"), "u:9223372036854775808",
				"t:-9223372036854775808"},
		{"sint64 negative", ORV_CIM_SINT64, bstr("-5"), "u:18446744073709551611", "t:-5"},
		{"sint64 beyond its range", ORV_CIM_SINT64, bstr("9223372036854775808"), "none",
				"t:9223372036854775808"},
		{"64-bit not a number", ORV_CIM_UINT64, bstr("12ab"), "none", "t:12ab"},
		{"64-bit empty text", ORV_CIM_SINT64, bstr(""), "none", "t:"},
		{"a string of digits stays text", CIM_STRING, bstr("12"), "t:12", "t:12"},
		{"boolean", CIM_BOOLEAN, boolean(true), "t:True", "t:True"},
		{"double", CIM_REAL64, r8(2.5), "d:2.500000", "t:2.500000"},
		{"null uint32", ORV_CIM_UINT32, null_value(), "none", "none"},
		{"uint64 array", ORV_CIM_UINT64 | CIM_FLAG_ARRAY, bstr("1", ORV_VT_ARRAY), "none", "none"},
	};

	for (auto& c : cases)
	{
		EXPECT_EQ(c.typed, outcome(orv_wmi_convert(c.variant, c.cim_type, orv_wmi_form::typed))) << c.what;
		EXPECT_EQ(c.text, outcome(orv_wmi_convert(c.variant, c.cim_type, orv_wmi_form::text))) << c.what;
	}
}

}  // namespace
