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
	integer,   // any integer type, as a signed 64-bit number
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
