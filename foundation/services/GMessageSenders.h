#pragma once

// Send the library's own empty messages at once on the calling thread.
void SendIdleMessage();
void SendIdleTimeMessage();
void SendUnitsChangedMessage();
