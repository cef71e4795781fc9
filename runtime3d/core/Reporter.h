#pragma once
// What the runtime has to tell a person and cannot hand back to a caller: a presentation
// that falls back to another, an option value that means nothing, a handler or a shader
// that failed in the middle of an input or a frame. The program supplies the reporter and
// decides where it goes; the runtime itself never writes to a console or opens a box.

#include <exception>
#include <string>

namespace rt3d {

class IReporter {
 public:
  // The program goes on as well as it can; one line the user may want to know.
  virtual void Notice(const std::string& line) = 0;
  // A failure met where no caller could be given it (delivering an input, drawing a
  // frame). Called there and then: a reporter that shows it later must say so itself.
  virtual void Failure(std::exception_ptr failure) = 0;

 protected:
  ~IReporter() = default;
};

}  // namespace rt3d
