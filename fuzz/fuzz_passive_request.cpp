// A passive request after the accept: the input is what the peer sends on a
// connection (framed or plain) before it closes its side, served by the
// listener's request code end to end: framing, line-end stripping, alias
// resolution and the dispatcher with each handler's parameter parsing. The
// metric table holds only items that touch no file, network or command:
// the agent's own items, the active-only log items, the host name, user
// parameters whose handler only looks at the command line it is given, and
// a remote-command item that must never run. Whatever was asked, exactly one
// framed answer comes back.
#include "fuzz_peer.h"
#include "listener.h"
#include "orvcomms.h"
#include "orvsysinfo.h"
#include "orvcommon.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

// Remote commands are not enabled, so this handler is never reached.
int remote_command(const orv_item_request&, orv_metric_result&)
{
	__builtin_trap();
}

// A user parameter's handler gets exactly one parameter: its command line.
int user_command(const orv_item_request& request, orv_metric_result& result)
{
	check(1 == request.param_count());
	orv_result_set_text(result, request.params[0]);
	return METRIC_OK;
}

int failing_command(const orv_item_request& request, orv_metric_result& result)
{
	check(1 == request.param_count());
	return METRIC_FAIL;
}

void add(const orv_metric& metric)
{
	std::string error;

	if (SUCCEED != orv_metrics_add(metric, error))
		std::abort();
}

void setup_table()
{
	for (const orv_metric_row& row : orv_agent_metric_rows())
		add({row.key, row.flags, row.handler, std::nullopt});
	for (const orv_metric_row& row : orv_common_metric_rows())
	{
		if (0 == std::strcmp(row.key, "log") || 0 == std::strcmp(row.key, "logrt"))
			add({row.key, row.flags, row.handler, std::nullopt});
	}
	const orv_metric_row& hostname = orv_hostname_metric_row();
	add({hostname.key, hostname.flags, hostname.handler, std::nullopt});
	add({"system.run", METRIC_FLAG_PARAMS, remote_command, std::nullopt});
	add({"user.echo", METRIC_FLAG_PARAMS | METRIC_FLAG_USER, user_command, "echo $1 $2 $9 $$ $0"});
	add({"user.fixed", METRIC_FLAG_USER, user_command, "echo fixed"});
	add({"user.fails", METRIC_FLAG_PARAMS | METRIC_FLAG_USER, failing_command, "false $1"});

	std::string error;

	if (SUCCEED != orv_aliases_load({"ping:agent.ping", "run:system.run[echo x]", "echo:user.echo[a,b]",
				"many[*]:user.echo[*]", "bad:no.such.key", "long:" + std::string(3000, 'k')}, error))
	{
		std::fprintf(stderr, "%s\n", error.c_str());
		std::abort();
	}
	orv_metric_settings().hostname = "fuzz-host";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool ready = (setup_table(), true);
	(void)ready;

	fuzz_peer peer(data, size);

	{
		orv_connection s;
		std::string reply;

		s.handle = peer.ours;
		std::strcpy(s.peer_text, "192.0.2.1");
		listener_process_request(s, reply);
	}  // closes the agent's side

	const std::string answer = peer.read_all();

	// No answer at all only when nothing was received.
	if (answer.empty())
		return 0;

	check(answer.size() >= ORV_FRAME_HEADER_SIZE);
	check(0 == answer.compare(0, 4, ORV_FRAME_MAGIC));
	check(ORV_FRAME_VERSION == static_cast<unsigned char>(answer[4]));

	uint64_t length = 0;

	for (int i = 7; i >= 0; i--)
		length = length << 8 | static_cast<unsigned char>(answer[5 + i]);
	check(length == answer.size() - ORV_FRAME_HEADER_SIZE);

	return 0;
}
