#pragma once
// Ending a run from outside. SIGTERM (the front end's stop button), SIGHUP
// (a console gone without a wrapper that hands its hang-up on as the end of
// input) and SIGINT (Ctrl-C at the console) end the engine at once: a run
// writes its set only at its end, so nothing is written or replaced, in
// either mode. While a set is being written the ending waits until the set
// is in place, so that it never leaves some members replaced and others
// not. Either way the process removes its result name's lock file, says on
// standard error what became of the result, and ends by the signal itself
// (status 128 + the signal's number in a shell).
namespace stop_signals {

// Installs the handlers; once, before the run loads anything.
void install();

// The lock file to remove when a signal ends the process; null for none.
// The text is copied (a path of up to 4095 bytes; a longer one is not kept).
void setLockFile(const char* path);

// Marks the writing of a result set: a signal meanwhile waits for the end of
// the section. Mark `written()` once the whole set is in place.
class WritingSet {
 public:
  WritingSet();
  ~WritingSet();
  WritingSet(const WritingSet&) = delete;
  WritingSet& operator=(const WritingSet&) = delete;
  void written();
};

}  // namespace stop_signals
