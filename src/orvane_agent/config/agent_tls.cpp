// Loading the TLS credentials once for all the agent's threads.
#include "agent_tls.h"

#include <string>

#include "agent_exit.h"
#include "orvcomms.h"
#include "orvcrypto.h"
#include "orvlog.h"

namespace
{
// Written by the main routine before the threads start, only read after.
orv_tls_exported_state loaded;
}  // namespace

void agent_tls_load(const agent_config& cfg)
{
	if (0 == cfg.start_agents && ORV_CONNECTION_UNENCRYPTED == orv_tls_connect_kind())
		return;

	std::string error;

	if (SUCCEED != orv_tls_init_thread(error))
		agent_exit_critical(error);

	loaded = orv_tls_export_state();
	// The main routine makes no TLS connection itself.
	orv_tls_release();
}

bool agent_tls_thread_start()
{
	if (std::string error; SUCCEED != orv_tls_import_thread_state(loaded, error))
	{
		orv_tls_release();
		orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
		agent_thread_start_failed();
		return false;
	}

	return true;
}
