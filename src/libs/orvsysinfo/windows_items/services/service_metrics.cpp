// service.info, service_state, services and service.discovery: every
// request asks the control manager afresh.
#include "../facilities.h"
#include "../item_util.h"
#include "../windows_items.h"
#include "service_codes.h"

#include "item_checks.h"
#include "orvjson.h"
#include "orvlog.h"

#include <array>
#include <optional>

namespace
{

constexpr char NO_SYSTEM_INFO[] = "Cannot obtain system information.";

// Null both when the platform has no service source and when the control manager cannot be opened;
// the items answer either case with NO_SYSTEM_INFO.
std::unique_ptr<orv_service_manager> open_manager()
{
	orv_service_source* source = orv_winsys().services;
	return nullptr == source ? nullptr : source->open_manager();
}

// A service by its service name, or else by its display name.
std::unique_ptr<orv_service> open_by_any_name(orv_service_manager& manager, const std::string& name)
{
	// The service name goes first, so a text that is one service's name and another's display name
	// opens the former.
	if (std::unique_ptr<orv_service> service = manager.open(name))
		return service;

	// The manager opens by service name only, so a display name is first turned into one; the
	// second open can still give null.
	const std::optional<std::string> key = manager.key_name(name);
	return key ? manager.open(*key) : nullptr;
}

// A failed read and a state outside the known ones both end as 7, so the caller gets a number in
// either case.
uint64_t state_code_of(orv_service& service)
{
	uint32_t state = 0;
	return SUCCEED == service.state(state) ? orv_service_state_code(state) : ORV_SERVICE_STATE_UNKNOWN;
}

enum class type_filter
{
	all,
	automatic,
	manual,
	disabled,
};

// A state name accepted as the second parameter of the services item, with the states it lets
// through. "all" is 127, the sum of the seven state bits, and "started" is 126, the same without
// the 1 of stopped, so it takes in paused and the pending states too.
struct named_state_set
{
	std::string_view name;
	unsigned bits;
};

// States as the services item names them; bits as orv_service_state_bit()
// gives them.
constexpr std::array state_sets{
	named_state_set{"all", 127},
	named_state_set{"stopped", 1},
	named_state_set{"started", 126},
	named_state_set{"start_pending", 2},
	named_state_set{"stop_pending", 4},
	named_state_set{"running", 8},
	named_state_set{"continue_pending", 16},
	named_state_set{"pause_pending", 32},
	named_state_set{"paused", 64},
};

// Compares the system's start type, not the item's startup code, so a delayed automatic service
// counts as automatic. A start type outside the three named ones passes only when the filter is
// "all".
bool type_kept(type_filter filter, uint32_t start_type)
{
	switch (filter)
	{
		case type_filter::automatic:
			return ORV_SVC_AUTO_START == start_type;
		case type_filter::manual:
			return ORV_SVC_DEMAND_START == start_type;
		case type_filter::disabled:
			return ORV_SVC_DISABLED == start_type;
		default:
			return true;
	}
}

}  // namespace

// Answers one property of one service. Both parameters are checked before the control manager is
// contacted, then the service is looked up, and only the record that holds the wanted property is
// read.
int orv_service_info(const orv_item_request& request, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 2, result))
		return METRIC_FAIL;

	const std::string_view name = orv_param_text(request, 0);

	std::string_view param = orv_param_text(request, 1);

	if (param.empty())
		param = "state";

	// Checked ahead of the lookup, so a misspelt property is reported as such even when the
	// service does not exist. The last branch of the configuration answers also relies on this
	// list.
	if ("state" != param && "displayname" != param && "path" != param && "user" != param && "startup" != param &&
			"description" != param)
	{
		return orv_metric_fail(result, "Invalid second parameter.");
	}

	const std::unique_ptr<orv_service_manager> manager = open_manager();

	if (nullptr == manager)
		return orv_metric_fail(result, NO_SYSTEM_INFO);

	const std::unique_ptr<orv_service> service = open_by_any_name(*manager, std::string(name));

	if (nullptr == service)
	{
		// A missing service is a valid answer for the state alone, as 255; the other properties
		// have no value to stand for it and fail.
		if ("state" != param)
			return orv_metric_fail(result, "Cannot find the specified service.");

		orv_result_set_uint(result, ORV_SERVICE_NOT_FOUND);
		return METRIC_OK;
	}

	// Answered before the configuration is read, so a service whose configuration is unreadable
	// still gives its state.
	if ("state" == param)
	{
		orv_result_set_uint(result, state_code_of(*service));
		return METRIC_OK;
	}

	std::string error;

	if ("description" == param)
	{
		std::string description;

		if (SUCCEED != service->description(description, error))
			return orv_metric_fail(result, orv_format("Cannot obtain service description: %s", error.c_str()));

		orv_result_set_text(result, description);
		return METRIC_OK;
	}

	orv_service_config config;

	if (SUCCEED != service->config(config, error))
		return orv_metric_fail(result, orv_format("Cannot obtain service configuration: %s", error.c_str()));

	// The check of the second parameter leaves only "startup" for the final else; a property added
	// there needs its own branch here.
	if ("displayname" == param)
		orv_result_set_str(result, config.display_name);
	else if ("path" == param)
		orv_result_set_str(result, config.path);
	else if ("user" == param)
		orv_result_set_str(result, config.user);
	else
		orv_result_set_uint(result, orv_service_startup_code(config));

	return METRIC_OK;
}

// Gives the same number as service.info with "state": 0 to 6 for a known state, 7 for an
// unreadable or unknown one and 255 for a missing service. Only bad parameters or an unreachable
// control manager make the item fail.
int orv_service_state(const orv_item_request& request, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 1, result))
		return METRIC_FAIL;

	const std::string_view name = orv_param_text(request, 0);

	const std::unique_ptr<orv_service_manager> manager = open_manager();

	if (nullptr == manager)
		return orv_metric_fail(result, NO_SYSTEM_INFO);

	const std::unique_ptr<orv_service> service = open_by_any_name(*manager, std::string(name));

	orv_result_set_uint(result, nullptr == service ? ORV_SERVICE_NOT_FOUND : state_code_of(*service));
	return METRIC_OK;
}

// Lists the names of the services that pass the type, state and exclusion filters, in the order of
// the enumeration. The enumeration supplies only the names; type and state are read from each
// opened service.
int orv_services(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() > 3)
		return orv_metric_fail(result, "Too many parameters.");

	const std::string_view type = orv_param_text(request, 0);
	type_filter filter;

	if (type.empty() || "all" == type)
		filter = type_filter::all;
	else if ("automatic" == type)
		filter = type_filter::automatic;
	else if ("manual" == type)
		filter = type_filter::manual;
	else if ("disabled" == type)
		filter = type_filter::disabled;
	else
		return orv_metric_fail(result, "Invalid first parameter.");

	std::string_view state = orv_param_text(request, 1);

	if (state.empty())
		state = "all";

	// Zero can mean "no such name" because each set in the table has at least one bit.
	unsigned state_bits = 0;

	for (const named_state_set& set : state_sets)
	{
		if (set.name == state)
			state_bits = set.bits;
	}

	if (0 == state_bits)
		return orv_metric_fail(result, "Invalid second parameter.");

	const std::unique_ptr<orv_service_manager> manager = open_manager();
	std::vector<orv_service_entry> entries;
	std::string error;

	if (nullptr == manager || SUCCEED != manager->enumerate(entries, error))
		return orv_metric_fail(result, NO_SYSTEM_INFO);

	// Null when the parameter is not given, which turns the exclusion off.
	const char* exclude = orv_item_param(request, 2);
	std::string names;

	for (const orv_service_entry& entry : entries)
	{
		// A service that cannot be opened, for example one removed since the enumeration, is left
		// out without failing the item.
		const std::unique_ptr<orv_service> service = manager->open(entry.name);

		if (nullptr == service)
			continue;

		// The configuration is read only for a real type filter, so with "all" an unreadable one
		// does not drop the service.
		if (type_filter::all != filter)
		{
			orv_service_config config;

			if (SUCCEED != service->config(config, error) || !type_kept(filter, config.start_type))
				continue;
		}

		// Asked afresh instead of taken from the entry. An unknown state has no bit, so it is
		// dropped even under "all".
		uint32_t system_state = 0;

		if (SUCCEED != service->state(system_state) || 0 == (orv_service_state_bit(system_state) & state_bits))
			continue;

		if (nullptr != exclude && SUCCEED == orv_list_contains(exclude, entry.name, ','))
			continue;

		names += entry.name;
		names += '\n';
	}

	// Each name ends with a newline, the last included; "0" stands for an empty list, so the
	// answer is never an empty text.
	orv_result_set_str(result, names.empty() ? std::string("0") : names);
	return METRIC_OK;
}

// Builds a JSON array "data" with one object per service whose configuration and description can
// both be read. Services that fail are skipped, so one of them cannot spoil the whole discovery.
int orv_service_discovery(const orv_item_request&, orv_metric_result& result)
{
	const std::unique_ptr<orv_service_manager> manager = open_manager();
	std::vector<orv_service_entry> entries;
	std::string error;

	if (nullptr == manager || SUCCEED != manager->enumerate(entries, error))
		return orv_metric_fail(result, NO_SYSTEM_INFO);

	orv_json_writer j;
	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_array(j, "data");

	// Reused from service to service; a failed read leaves the loop body before values of the
	// previous service could be written out.
	orv_service_config config;
	std::string description;

	for (const orv_service_entry& entry : entries)
	{
		const std::unique_ptr<orv_service> service = manager->open(entry.name);

		if (nullptr == service)
			continue;

		if (SUCCEED != service->config(config, error))
		{
			orv_log(LOG_LEVEL_DEBUG, "cannot obtain configuration of service \"%s\": %s", entry.name.c_str(),
					error.c_str());
			continue;
		}

		if (SUCCEED != service->description(description, error))
		{
			orv_log(LOG_LEVEL_DEBUG, "cannot obtain description of service \"%s\": %s", entry.name.c_str(),
					error.c_str());
			continue;
		}

		// Computed once because the name is looked up by this code, which keeps the two startup
		// macros in agreement.
		const uint64_t startup = orv_service_startup_code(config);

		orv_json_put_object(j, nullptr);
		orv_json_put_value(j, "{#SERVICE.NAME}", entry.name.c_str(), orv_json_kind::text);
		orv_json_put_value(j, "{#SERVICE.DISPLAYNAME}", entry.display_name.c_str(), orv_json_kind::text);
		orv_json_put_value(j, "{#SERVICE.DESCRIPTION}", description.c_str(), orv_json_kind::text);
		// Both state macros use the state of the enumeration, so they agree with each other. The
		// code and the name each start from the system's number: 4 gives code 0 and "running".
		orv_json_put_uint64(j, "{#SERVICE.STATE}", orv_service_state_code(entry.state));
		orv_json_put_value(j, "{#SERVICE.STATENAME}", orv_service_state_name(entry.state), orv_json_kind::text);
		orv_json_put_value(j, "{#SERVICE.PATH}", config.path.c_str(), orv_json_kind::text);
		orv_json_put_value(j, "{#SERVICE.USER}", config.user.c_str(), orv_json_kind::text);
		orv_json_put_uint64(j, "{#SERVICE.STARTUP}", startup);
		orv_json_put_value(j, "{#SERVICE.STARTUPNAME}", orv_service_startup_name(startup), orv_json_kind::text);
		orv_json_close_level(j);
	}

	orv_result_set_str(result, std::string_view(j.buffer, j.size));
	return METRIC_OK;
}
