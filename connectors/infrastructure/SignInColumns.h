/*
 * Lets a configuration class take its sign-in answers from a constant row. SignInColumns is the
 * part a row type inherits; its builders return changed copies of the whole row, so calls can be
 * chained in a constant expression. SignInAnswers takes such a row as a template argument and
 * overrides the base's sign-in getters, answering from a stated column and otherwise from Base.
 */
#pragma once

#include "connectors/infrastructure/TableColumns.h"
#include "platform/cordata/AuthenticationEnums.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

class DataSource;
class DataSourceInfoProvider;

namespace Connect {

// The sign-in columns of a configuration row (relational or cube), with their builders; a column
// left out keeps the base's answer.
template<typename Row>
struct SignInColumns
{
    static constexpr std::size_t kMaxAuthOptions = 6;

    // Modes and options are held as int; the getters of SignInAnswers convert them to the enum
    // types.
    impl::Stated<int> authMode;
    // Tells an empty list from no list: AuthOptions({}) sets this with a count of 0 and yields no
    // options, while a row without the call keeps the base's.
    bool authOptionsStated = false;
    std::array<int, kMaxAuthOptions> authOptions{};
    std::size_t authOptionCount = 0;
    impl::Stated<int> defaultAuthOption;
    impl::Stated<int> reconnectMode;

    constexpr Row AuthMode(int mode) const
    {
        Row row = Self();
        row.authMode = impl::State(mode);
        return row;
    }
    constexpr Row AuthOptions(std::initializer_list<int> options) const
    {
        Row row = Self();
        row.authOptionsStated = true;
        // Appends at the current count, so a second call adds to the first: two options and then
        // one give a count of 3. The total must stay within kMaxAuthOptions.
        for (int option : options)
            row.authOptions[row.authOptionCount++] = option;
        return row;
    }
    constexpr Row DefaultAuthOption(int option) const
    {
        Row row = Self();
        row.defaultAuthOption = impl::State(option);
        return row;
    }
    constexpr Row ReconnectMode(int mode) const
    {
        Row row = Self();
        row.reconnectMode = impl::State(mode);
        return row;
    }

private:
    // Valid only when Row itself derives from SignInColumns<Row>. Returning the full row means the
    // builders' copies keep the columns Row adds.
    constexpr const Row &Self() const { return static_cast<const Row &>(*this); }
};

// A configuration class's sign-in answers: its row's columns, else its base's.
template<const auto &row, typename Base>
class SignInAnswers : public Base
{
public:
    SignInAnswers(RefCntPtr<const DataSource> dataSource, std::shared_ptr<const DataSourceInfoProvider> infoProvider,
        const TString &name)
        : Base(std::move(dataSource), std::move(infoProvider), name)
    { }

    AuthenticationEnums::Mode GetAuthenticationMode() const override
    {
        return row.authMode.stated ? AuthenticationEnums::Mode(row.authMode.answer) : Base::GetAuthenticationMode();
    }
    std::vector<AuthenticationEnums::AuthOption> GetAuthenticationOptions() const override
    {
        if (!row.authOptionsStated)
            return Base::GetAuthenticationOptions();
        std::vector<AuthenticationEnums::AuthOption> options;
        for (std::size_t optionIndex = 0; optionIndex < row.authOptionCount; ++optionIndex)
            options.push_back(AuthenticationEnums::AuthOption(row.authOptions[optionIndex]));
        return options;
    }
    AuthenticationEnums::AuthOption GetDefaultAuthenticationOption() const override
    {
        return row.defaultAuthOption.stated ? AuthenticationEnums::AuthOption(row.defaultAuthOption.answer)
                                            : Base::GetDefaultAuthenticationOption();
    }
    AuthenticationEnums::ReconnectMode GetReconnectAuthMode() const override
    {
        return row.reconnectMode.stated ? AuthenticationEnums::ReconnectMode(row.reconnectMode.answer)
                                        : Base::GetReconnectAuthMode();
    }
};

} // namespace Connect
