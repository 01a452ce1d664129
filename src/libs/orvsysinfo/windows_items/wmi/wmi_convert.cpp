// A WMI property value in the form its declared type asks for.
#include "wmi_source.h"

#include "orvcommon.h"
#include "orvlog.h"

namespace
{

bool is_integer(uint16_t vt)
{
	switch (vt)
	{
		case ORV_VT_I1:
		case ORV_VT_I2:
		case ORV_VT_I4:
		case ORV_VT_I8:
		case ORV_VT_UI1:
		case ORV_VT_UI2:
		case ORV_VT_UI4:
		case ORV_VT_UI8:
		case ORV_VT_INT:
		case ORV_VT_UINT:
			return true;
		default:
			return false;
	}
}

orv_wmi_value integer(int64_t value)
{
	orv_wmi_value out;
	out.kind = orv_wmi_kind::integer;
	out.integer = value;
	return out;
}

orv_wmi_value as_text(orv_wmi_variant& value)
{
	orv_wmi_value out;

	if (!value.to_text(out.text))
	{
		orv_log(LOG_LEVEL_DEBUG, "cannot convert WMI result of type %d to VT_BSTR", value.type());
		out.text.clear();
		return out;
	}

	out.kind = orv_wmi_kind::text;
	return out;
}

// A 64-bit property from its decimal text; none when the text is not one.
orv_wmi_value from_decimal_text(orv_wmi_variant& value, bool is_signed)
{
	std::string text;
	uint64_t magnitude = 0;

	if (value.to_text(text))
	{
		const bool negative = is_signed && !text.empty() && '-' == text[0];
		const char* digits = text.c_str() + (negative ? 1 : 0);
		const uint64_t limit = !is_signed ? UINT64_MAX : negative ? uint64_t{1} << 63 : INT64_MAX;

		if ('\0' != *digits && SUCCEED == orv_parse_unsigned(digits, ORV_PARSE_UNLIMITED, &magnitude, 0, limit))
			return integer(static_cast<int64_t>(negative ? 0 - magnitude : magnitude));
	}

	orv_log(LOG_LEVEL_DEBUG, "cannot convert WMI result of type %d to VT_I8", value.type());
	return {};
}

}  // namespace

orv_wmi_value orv_wmi_convert(orv_wmi_variant& value, int32_t cim_type, orv_wmi_form form)
{
	const uint16_t vt = value.type();
	const bool unsigned_32 = ORV_CIM_UINT32 == cim_type && ORV_VT_I4 == vt;

	if (orv_wmi_form::text == form)
	{
		int64_t bits = 0;

		// The text of a uint32 is that of its unsigned value, not of the
		// signed variant that carries it.
		if (unsigned_32 && value.to_i8(bits))
		{
			orv_wmi_value out;
			out.kind = orv_wmi_kind::text;
			out.text = std::to_string(static_cast<uint32_t>(bits));
			return out;
		}

		return as_text(value);
	}

	if (ORV_VT_EMPTY == vt || ORV_VT_NULL == vt)
		return {};

	if (0 != (vt & ORV_VT_ARRAY))
	{
		orv_log(LOG_LEVEL_DEBUG, "cannot convert WMI array result");
		return {};
	}

	if (ORV_VT_BSTR == vt && (ORV_CIM_UINT64 == cim_type || ORV_CIM_SINT64 == cim_type))
		return from_decimal_text(value, ORV_CIM_SINT64 == cim_type);

	if (is_integer(vt))
	{
		int64_t converted = 0;

		if (!value.to_i8(converted))
		{
			orv_log(LOG_LEVEL_DEBUG, "cannot convert WMI result of type %d to VT_I8", vt);
			return {};
		}

		return integer(unsigned_32 ? static_cast<int64_t>(static_cast<uint32_t>(converted)) : converted);
	}

	if (ORV_VT_R4 == vt || ORV_VT_R8 == vt)
	{
		orv_wmi_value out;

		if (!value.to_r8(out.floating))
		{
			orv_log(LOG_LEVEL_DEBUG, "cannot convert WMI result of type %d to VT_R8", vt);
			return {};
		}

		out.kind = orv_wmi_kind::floating;
		return out;
	}

	return as_text(value);
}
