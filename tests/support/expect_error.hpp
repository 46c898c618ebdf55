#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <typeinfo>

namespace qelvo::testing {

// Runs fn and checks that it throws exactly an E (or a subclass) with the given text.
template <class E, class F>
void expect_error(F&& fn, std::string_view message) {
  try {
    fn();
  } catch (E const& error) {
    EXPECT_EQ(std::string(error.what()), message);
    return;
  } catch (std::exception const& other) {
    ADD_FAILURE() << "expected " << typeid(E).name() << " \"" << message << "\", got "
                  << typeid(other).name() << " \"" << other.what() << "\"";
    return;
  }
  ADD_FAILURE() << "expected " << typeid(E).name() << " \"" << message << "\", nothing was thrown";
}

}  // namespace qelvo::testing
