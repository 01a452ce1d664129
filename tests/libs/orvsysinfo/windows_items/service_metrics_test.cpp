/*
 * Checks the service items against a fake service manager: state and configuration of one service,
 * the filtered list, and the JSON discovery. The fixture loads five services, and most tests hand
 * a table of keys and expected outcomes to check_cases, which runs each one and picks the result
 * field to compare. Tests address services by their position in the fixture's list when they
 * change a state or make a part unreadable. After each test no service handle may be left open.
 */
#include "../testutil/run_item.h"
#include "windows_items/windows_items.h"
#include "../testutil/windows_items_fakes.h"

namespace
{

// Path and description are built from the two names, which is where the expected texts come from:
// "Spooler" gives C:\Windows\Spooler.exe -k, and display name "Fax" gives "Fax service".
fake_service_data service(const std::string& name, const std::string& display, uint32_t state,
		uint32_t start_type, bool delayed = false)
{
	fake_service_data s;
	s.name = name;
	s.display_name = display;
	s.description = display + " service";
	s.state = state;
	s.config.path = "C:\\Windows\\" + name + ".exe -k";
	s.config.user = "LocalSystem";
	s.config.start_type = start_type;
	s.config.delayed = delayed;
	return s;
}

class service_items : public testing::Test
{
protected:
	winsys_fakes fakes;

	void SetUp() override
	{
		// The order here is the order expected in the lists. The start types cover the startup
		// codes in turn: automatic 0, automatic delayed 1, manual 2, disabled 3. The last service
		// has a state and a start type without a code of their own, reported as 7 and 4.
		fakes.services.services = {
			service("EventLog", "Windows Event Log", ORV_SVC_RUNNING, ORV_SVC_AUTO_START),
			service("wuauserv", "Windows Update", ORV_SVC_STOPPED, ORV_SVC_AUTO_START, true),
			service("Spooler", "Print Spooler", ORV_SVC_PAUSED, ORV_SVC_DEMAND_START),
			service("Fax", "Fax", ORV_SVC_STOPPED, ORV_SVC_DISABLED),
			service("odd", "Odd", 42, 1),
		};
	}

	// Covers the error paths as well: whatever a handler opened must be closed by the time it
	// returns.
	void TearDown() override { EXPECT_EQ(0, fakes.services.open_handles.load()); }
};

struct service_case
{
	orv_metric_handler handler;
	const char* key;
	const char* message;
	// Looked at only when text is null; otherwise it is a filler.
	uint64_t uint_value;
	const char* text;  // the string or text result, when not null
};

// The assertion inside returns from this function only. After a wrong message the remaining cases
// of the call are skipped, but the calling test goes on with its next statement.
void check_cases(std::initializer_list<service_case> cases)
{
	for (const service_case& c : cases)
	{
		item_outcome out = run_item(c.handler, c.key);
		ASSERT_EQ(std::string(c.message), out.message()) << c.key;
		if (!out.ok())
			continue;
		// A null text selects the integer. Otherwise the flags of the result decide between the
		// text and the string field, so a case does not have to say which of the two its handler
		// fills.
		if (nullptr == c.text)
			EXPECT_EQ(c.uint_value, out.result.uint_value) << c.key;
		else if ((out.result.present & RESULT_TEXT) != 0)
			EXPECT_EQ(c.text, out.result.text_value) << c.key;
		else
			EXPECT_EQ(c.text, out.result.str_value) << c.key;
	}
}

TEST_F(service_items, info_and_state)
{
	// Names match without regard to case, and display names are accepted too. State is the default
	// for the second parameter. A service that does not exist has the state code 255, but asking
	// for any other shown property of it, such as the path, is an error.
	check_cases({
		{orv_service_info, "service.info[EventLog]", "", 0, nullptr},
		{orv_service_info, "service.info[eventlog,state]", "", 0, nullptr},
		{orv_service_info, "service.info[Windows Update]", "", 6, nullptr},  // by display name
		{orv_service_info, "service.info[Spooler]", "", 1, nullptr},
		{orv_service_info, "service.info[odd]", "", 7, nullptr},
		{orv_service_info, "service.info[nosuch]", "", 255, nullptr},
		{orv_service_info, "service.info[nosuch,path]", "Cannot find the specified service.", 0, nullptr},
		{orv_service_info, "service.info[EventLog,displayname]", "", 0, "Windows Event Log"},
		{orv_service_info, "service.info[Print Spooler,path]", "", 0, "C:\\Windows\\Spooler.exe -k"},
		{orv_service_info, "service.info[Fax,user]", "", 0, "LocalSystem"},
		{orv_service_info, "service.info[Fax,description]", "", 0, "Fax service"},
		{orv_service_info, "service.info[EventLog,startup]", "", 0, nullptr},
		{orv_service_info, "service.info[wuauserv,startup]", "", 1, nullptr},
		{orv_service_info, "service.info[Spooler,startup]", "", 2, nullptr},
		{orv_service_info, "service.info[Fax,startup]", "", 3, nullptr},
		{orv_service_info, "service.info[odd,startup]", "", 4, nullptr},
		{orv_service_info, "service.info[Fax,binary]", "Invalid second parameter.", 0, nullptr},
		{orv_service_info, "service.info[]", "Invalid first parameter.", 0, nullptr},
		{orv_service_info, "service.info[a,state,b]", "Too many parameters.", 0, nullptr},
		{orv_service_state, "service_state[EventLog]", "", 0, nullptr},
		{orv_service_state, "service_state[Windows Update]", "", 6, nullptr},
		{orv_service_state, "service_state[nosuch]", "", 255, nullptr},
		{orv_service_state, "service_state[]", "Invalid first parameter.", 0, nullptr},
		{orv_service_state, "service_state[a,b]", "Too many parameters.", 0, nullptr},
	});
}

TEST_F(service_items, every_state_code)
{
	// The reported codes have their own order, starting with 0 for running. The last pair is a
	// value outside the known states, which falls back to 7.
	const std::pair<uint32_t, uint64_t> codes[] = {{ORV_SVC_RUNNING, 0}, {ORV_SVC_PAUSED, 1},
			{ORV_SVC_START_PENDING, 2}, {ORV_SVC_PAUSE_PENDING, 3}, {ORV_SVC_CONTINUE_PENDING, 4},
			{ORV_SVC_STOP_PENDING, 5}, {ORV_SVC_STOPPED, 6}, {0, 7}};

	for (const auto& [state, code] : codes)
	{
		// Only EventLog is changed and the key stays the same, so the state is added to the
		// failure output to tell the rounds apart.
		fakes.services.services[0].state = state;
		EXPECT_EQ(code, run_item(orv_service_state, "service_state[EventLog]").result.uint_value) << state;
	}

	fakes.services.services[0].state_readable = false;
	EXPECT_EQ(7U, run_item(orv_service_info, "service.info[EventLog]").result.uint_value);
}

TEST_F(service_items, read_failures)
{
	// Entry 3 is Fax. The message of each failed read ends with the system's own error text.
	fakes.services.services[3].config_readable = false;
	fakes.services.services[3].description_readable = false;
	check_cases({
		{orv_service_info, "service.info[Fax,path]", "Cannot obtain service configuration: Access is denied.", 0,
				nullptr},
		{orv_service_info, "service.info[Fax,description]", "Cannot obtain service description: Access is denied.",
				0, nullptr},
	});

	// The flags on Fax stay set, yet the four handlers all report the manager, without which no
	// service can be reached.
	fakes.services.fail_manager = true;
	check_cases({
		{orv_service_info, "service.info[Fax]", "Cannot obtain system information.", 0, nullptr},
		{orv_service_state, "service_state[Fax]", "Cannot obtain system information.", 0, nullptr},
		{orv_services, "services", "Cannot obtain system information.", 0, nullptr},
		{orv_service_discovery, "service.discovery", "Cannot obtain system information.", 0, nullptr},
	});
}

TEST_F(service_items, services_filters)
{
	// The parameters are startup type, state and names to exclude. "started" covers the paused
	// Spooler as well as the running EventLog, and "automatic" includes the delayed service. A
	// filter that leaves nothing gives "0", not an empty text. Exclusion respects case, so
	// "eventlog" removes nothing. Several names need quotes, or their comma would begin a fourth
	// parameter.
	check_cases({
		{orv_services, "services", "", 0, "EventLog\nwuauserv\nSpooler\nFax\n"},
		{orv_services, "services[all,all]", "", 0, "EventLog\nwuauserv\nSpooler\nFax\n"},
		{orv_services, "services[,stopped]", "", 0, "wuauserv\nFax\n"},
		{orv_services, "services[,started]", "", 0, "EventLog\nSpooler\n"},
		{orv_services, "services[,running]", "", 0, "EventLog\n"},
		{orv_services, "services[,paused]", "", 0, "Spooler\n"},
		{orv_services, "services[,start_pending]", "", 0, "0"},
		{orv_services, "services[automatic]", "", 0, "EventLog\nwuauserv\n"},
		{orv_services, "services[manual]", "", 0, "Spooler\n"},
		{orv_services, "services[disabled,stopped]", "", 0, "Fax\n"},
		{orv_services, "services[,,\"EventLog,Fax\"]", "", 0, "wuauserv\nSpooler\n"},
		{orv_services, "services[,,eventlog]", "", 0, "EventLog\nwuauserv\nSpooler\nFax\n"},
		{orv_services, "services[,,svc1,svc2]", "Too many parameters.", 0, nullptr},
		{orv_services, "services[boot]", "Invalid first parameter.", 0, nullptr},
		{orv_services, "services[,starting]", "Invalid second parameter.", 0, nullptr},
	});

	// What cannot be opened, or read when the filter needs it, is left out.
	fakes.services.services[0].config_readable = false;
	fakes.services.services[2].openable = false;
	fakes.services.services[3].state_readable = false;
	// EventLog has no readable configuration: it is listed while no startup filter asks for it and
	// dropped under "automatic". Spooler cannot be opened and Fax has no readable state, so
	// neither appears even without a filter.
	check_cases({
		{orv_services, "services", "", 0, "EventLog\nwuauserv\n"},
		{orv_services, "services[automatic]", "", 0, "wuauserv\n"},
	});
}

TEST_F(service_items, discovery_json_with_awkward_names)
{
	fakes.services.services = {
		service("Quote\"Svc", "Back\\slash \"display\"", ORV_SVC_RUNNING, ORV_SVC_AUTO_START, true),
		service("Dienst\xc3\xbc", "\xe6\x9c\x8d\xe5\x8b\x99", ORV_SVC_STOPPED, ORV_SVC_DISABLED),
		service("hidden", "Hidden", ORV_SVC_RUNNING, ORV_SVC_AUTO_START),
	};
	fakes.services.services[0].config.path = "\"C:\\Program Files\\q.exe\" -run";
	// An empty description is still a value and keeps the service in the output. An unreadable
	// one, as set for the third service, drops that service entirely.
	fakes.services.services[1].description = "";
	fakes.services.services[2].description_readable = false;

	item_outcome out = run_item(orv_service_discovery, "service.discovery");
	ASSERT_TRUE(out.ok()) << out.message();
	// State and startup are bare JSON numbers with their names beside them as strings. Quotes and
	// backslashes are escaped in each text field, and UTF-8 bytes pass through unchanged.
	EXPECT_EQ("{\"data\":["
			  "{\"{#SERVICE.NAME}\":\"Quote\\\"Svc\",\"{#SERVICE.DISPLAYNAME}\":\"Back\\\\slash \\\"display\\\"\","
			  "\"{#SERVICE.DESCRIPTION}\":\"Back\\\\slash \\\"display\\\" service\",\"{#SERVICE.STATE}\":0,"
			  "\"{#SERVICE.STATENAME}\":\"running\",\"{#SERVICE.PATH}\":\"\\\"C:\\\\Program Files\\\\q.exe\\\" -run\","
			  "\"{#SERVICE.USER}\":\"LocalSystem\",\"{#SERVICE.STARTUP}\":1,"
			  "\"{#SERVICE.STARTUPNAME}\":\"automatic delayed\"},"
			  "{\"{#SERVICE.NAME}\":\"Dienst\xc3\xbc\",\"{#SERVICE.DISPLAYNAME}\":\"\xe6\x9c\x8d\xe5\x8b\x99\","
			  "\"{#SERVICE.DESCRIPTION}\":\"\",\"{#SERVICE.STATE}\":6,\"{#SERVICE.STATENAME}\":\"stopped\","
			  "\"{#SERVICE.PATH}\":\"C:\\\\Windows\\\\Dienst\xc3\xbc.exe -k\",\"{#SERVICE.USER}\":\"LocalSystem\","
			  "\"{#SERVICE.STARTUP}\":3,\"{#SERVICE.STARTUPNAME}\":\"disabled\"}"
			  "]}",
			out.result.str_value);
}

}  // namespace
