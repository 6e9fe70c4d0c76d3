#pragma once
// A set read from a JSON array: elements equal to an earlier one are
// dropped without error, and the set keeps its elements in byte order.

#include <set>

#include "platform/json/kit/forms.hpp"

namespace tovek::settings {

template <class F>
struct SetOf {
    using element_type = typename F::value_type;
    using value_type = std::set<element_type>;
    static json::JsonStatus read(json::Cursor& c, value_type& out) {
        typename json::form::List<F>::value_type list;
        TOVEK_TRY_STATUS(json::form::List<F>::read(c, list));
        out = value_type(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        return core::ok_unit;
    }
    static json::JsonStatus read(json::BufferedRef v, value_type& out) {
        typename json::form::List<F>::value_type list;
        TOVEK_TRY_STATUS(json::form::List<F>::read(v, list));
        out = value_type(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        return core::ok_unit;
    }
};

}  // namespace tovek::settings
