// Private to orvsysinfo: WMI queries, and COM made ready once per thread.
#ifndef ORV_WINSYS_WMI_SOURCE_H
#define ORV_WINSYS_WMI_SOURCE_H

#include <cstdint>
#include <optional>
#include <string>

// The first value of a query, already converted to the form its type asks
// for.
enum class orv_wmi_kind
{
	none,      // no value (empty, null, no object, no property, a failed conversion)
	integer,   // any integer, in 64 bits (answered as unsigned: a negative one is its two's complement)
	floating,  // either floating type
	text,      // any other type, converted to text (booleans as "True"/"False")
};

struct orv_wmi_value
{
	orv_wmi_kind kind = orv_wmi_kind::none;
	int64_t integer = 0;
	double floating = 0.0;
	std::string text;  // UTF-8
};

// How the first value is wanted: by its own type (wmi.get) or always as text
// (the shared text query).
enum class orv_wmi_form
{
	typed,
	text,
};

// One property value as WMI hands it over: an Automation variant, with the
// calls that convert it. The Windows build wraps a VARIANT; tests fake one.
class orv_wmi_variant
{
public:
	virtual ~orv_wmi_variant() = default;
	// The variant type (VT_*), with its array flag.
	virtual uint16_t type() const = 0;
	// The system's conversions to VT_I8, VT_R8 and VT_BSTR (booleans as
	// "True"/"False", the text in UTF-8); false when the system refuses.
	virtual bool to_i8(int64_t& value) = 0;
	virtual bool to_r8(double& value) = 0;
	virtual bool to_text(std::string& text) = 0;
};

// The variant and CIM type codes the conversion tells apart.
constexpr uint16_t ORV_VT_EMPTY = 0, ORV_VT_NULL = 1, ORV_VT_I2 = 2, ORV_VT_I4 = 3, ORV_VT_R4 = 4,
		   ORV_VT_R8 = 5, ORV_VT_BSTR = 8, ORV_VT_I1 = 16, ORV_VT_UI1 = 17, ORV_VT_UI2 = 18,
		   ORV_VT_UI4 = 19, ORV_VT_I8 = 20, ORV_VT_UI8 = 21, ORV_VT_INT = 22, ORV_VT_UINT = 23,
		   ORV_VT_ARRAY = 0x2000;
constexpr int32_t ORV_CIM_UINT32 = 19, ORV_CIM_SINT64 = 20, ORV_CIM_UINT64 = 21;

// A property's value by its declared CIM type and its variant, in the form
// asked for; the reason of a missing value is logged at debug level.
// Automation has no unsigned 32-bit type and WMI no 64-bit variant: a uint32
// property comes as VT_I4 holding its bits (4294967295 as -1), and sint64
// and uint64 properties as VT_BSTR holding their decimal text, so the CIM
// type, not the variant, says what the number is.
orv_wmi_value orv_wmi_convert(orv_wmi_variant& value, int32_t cim_type, orv_wmi_form form);

class orv_wmi_source
{
public:
	virtual ~orv_wmi_source() = default;
	// Runs query in wmi_namespace (both UTF-8); the reasons of a missing value
	// are logged at debug level by the implementation.
	virtual orv_wmi_value first_value(const std::string& wmi_namespace, const std::string& query,
			orv_wmi_form form) = 0;
};

// What the calling thread's COM set-up asks of the system.
enum class orv_com_security
{
	set,
	already_set,
	failed,
};

class orv_com_api
{
public:
	virtual ~orv_com_api() = default;
	// Multithreaded apartment for the calling thread.
	virtual int initialize() = 0;
	virtual orv_com_security set_default_security() = 0;
	virtual void uninitialize() = 0;
};

// COM of the calling thread: made ready once (FAIL with the debug line
// logged); the flag is per thread.
int orv_com_ready(orv_com_api& api);
// Undoes the calling thread's own initialisation, if it made one.
void orv_com_release_thread(orv_com_api& api);

// The first value of a query as UTF-8 text, or none (the reason logged at
// debug level). Makes COM ready in the calling thread first.
std::optional<std::string> orv_wmi_query_text(const std::string& wmi_namespace, const std::string& query);

#endif
