// The agent program: what it does for each task of its command line.
#ifndef ORVANE_AGENT_AGENT_PROGRAM_H
#define ORVANE_AGENT_AGENT_PROGRAM_H

// The whole program; returns its exit status (0 success, 1 failure) unless
// the process ends on the way.
int agent_program_main(int argc, char** argv);

#endif
