#pragma once

namespace varonel {

// Where the connection of the main window stands; it is always in exactly one of these.
//
//   Idle       no attempt and no link of ours; the window offers "启动加速"
//   Checking   a connect checks the account, waits for the route list and checks the line; the window and any
//              earlier dial or link are as they were
//   Preparing  the window is locked (only "停止加速" works); the earlier dial is hung up, the routes, the phonebook
//              entry and the credentials are made ready. A line missing from the catalogue leaves it here until
//              the user stops.
//   Dialling   the dial runs; the watchers wait for its outcome
//   Up         the link is up
//   Stopping   the link and the entry are being taken down; the window is idle again
//   Switching  a line switch (automatic or by the hot key) runs: it waits, may clean the browser data, takes the
//              earlier link down with the quick stop and dials the next line with the quick connect. The window is
//              locked with only "停止加速"; a stop, a server verdict or the exit ends the switch, and the switch asks
//              after each of its waits whether it is still wanted.
//
// Checking, Preparing, Stopping and Switching are procedures that wait while the window keeps running: while one is
// under way, a connect or a switch does nothing and the watchers of the dial and the link skip their tick.
enum class ConnectionState { Idle, Checking, Preparing, Dialling, Up, Stopping, Switching };

}  // namespace varonel
