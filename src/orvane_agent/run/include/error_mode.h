// Keeps the system from stopping the agent with dialog boxes (for example for
// a drive without a medium): a service has nobody to answer them.
#ifndef ORVANE_AGENT_ERROR_MODE_H
#define ORVANE_AGENT_ERROR_MODE_H

void disable_error_dialogs();

#endif
