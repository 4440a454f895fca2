// The engine's main loop: statements from the input stack, then the prompt,
// then a wait for standard input (or the X toolkit's loop with windows).
#ifndef KVX_ENGINE_MAINLOOP_H
#define KVX_ENGINE_MAINLOOP_H

// Runs the start-up scripts, prints the first prompt and serves standard
// input; never returns.
[[noreturn]] void MainLoop();
// Runs every statement that can be read without waiting, then prompts.
void DrainInput();
// Lets the statements run anywhere (the loop here, a generated command
// text, an alias, a test) defer
// the windows' redraws to the end of a batch, plot a curve a statement
// made, and close broken live links once the outermost statement ends.
// The loop installs them itself; a program that runs statements otherwise
// calls this first.
void InstallStatementHooks();
// The X toolkit's callback for readable standard input.
void StdinInputCB();
// Waits until standard input has a line to read; 1 when it has.
int StdinReady();

#endif
