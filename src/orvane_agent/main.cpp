// Entry point of the agent.
#include "agent_program.h"

int main(int argc, char** argv)
{
	return agent_program_main(argc, argv);
}
