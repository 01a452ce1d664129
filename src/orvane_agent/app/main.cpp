// Entry point of the agent.
#include "agent_program.h"
#include "orvcommon.h"

int main(int argc, char** argv)
{
	orv_utf8_arguments arguments(argc, argv);

	return agent_program_main(arguments.argc(), arguments.argv());
}
