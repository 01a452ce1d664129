// The TLS files of a worker thread.
#include "thread_bodies.h"

#include <string>

#include "agent_exit.h"
#include "orvcommon.h"
#include "orvcrypto.h"

void thread_tls_init()
{
	if (std::string error; SUCCEED != orv_tls_init_thread(error))
		agent_exit_critical(error);
}
