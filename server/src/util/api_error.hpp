// The one error form of the API: an HTTP status and an English text shown to the user.
#pragma once
#include <stdexcept>
#include <string>

namespace quillory {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace quillory
