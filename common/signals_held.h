// Helper threads take no signal: each goes to the program's own thread,
// whose handlers expect it there.  A thread starts with the mask of the
// thread that made it, so helpers are made while a SignalsHeld lives,
// which blocks every signal and gives the old mask back when it ends.
#ifndef KVX_COMMON_SIGNALS_HELD_H
#define KVX_COMMON_SIGNALS_HELD_H

#include <pthread.h>
#include <signal.h>

class SignalsHeld {
  public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

  private:
    sigset_t before_;
};

#endif
