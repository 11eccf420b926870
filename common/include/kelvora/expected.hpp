/*
 * Holds either a T or an E in one std::variant, with the value at index 0 and the error at index
 * 1. unexpected() wraps an error so that construction picks the error side, even when T and E are
 * the same type. Callers test with operator bool before calling value() or error(). The void
 * specialisation stores only an optional error, so success is an empty optional.
 */
#pragma once
// A small expected-style result: a value or an error, never both.

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kelvora {

// Tag type that marks its contents as the error side.
template <class E>
struct Unexpected {
  E error;
};

// std::decay_t turns a reference or array argument into a plain error type, and forwarding moves a
// temporary in.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return Unexpected<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  Expected() requires std::is_default_constructible_v<T> : data_(std::in_place_index<0>) {}
  Expected(const T& v) : data_(std::in_place_index<0>, v) {}
  Expected(T&& v) : data_(std::in_place_index<0>, std::move(v)) {}
  // Accepts any U that E can be built from, so Unexpected<const char*> can fill a std::string
  // error.
  template <class U>
  requires std::is_constructible_v<E, U&&> Expected(Unexpected<U>&& u)
      : data_(std::in_place_index<1>, std::move(u.error)) {}
  template <class U>
  requires std::is_constructible_v<E, const U&> Expected(const Unexpected<U>& u)
      : data_(std::in_place_index<1>, u.error) {}

  bool has_value() const { return data_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // std::get throws std::bad_variant_access when the error is held.
  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  // Lets a temporary Expected hand over a move-only value.
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(data_); }
  const E& error() const& { return std::get<1>(data_); }
  E&& error() && { return std::get<1>(std::move(data_)); }

 private:
  // Construction always uses std::in_place_index, so T and E may be the same type.
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // Written out so that `return {}` only clears the error's flag: a defaulted
  // constructor would have the whole (large) error zero-filled first.
  Expected() {}
  template <class U>
  requires std::is_constructible_v<E, U&&> Expected(Unexpected<U>&& u)
      : error_(std::move(u.error)) {}
  template <class U>
  requires std::is_constructible_v<E, const U&> Expected(const Unexpected<U>& u)
      : error_(u.error) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // Does nothing; it exists so generic code can call value() on either form.
  void value() const {}

  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace kelvora
