#include <tavo/utils/url.h>

#include <gtest/gtest.h>

namespace tavo
{

namespace
{

TEST(Url, takesAbsoluteAddressesAndEncodesWhatTheyMayNotHave)
{
    const struct
    {
        const char* text;
        const char* url; // empty: invalid
    } kCases[] = {
        {"http://host.example/a/b?c=d#e", "http://host.example/a/b?c=d#e"},
        {"HTTP://host.example:8080", "http://host.example:8080/"},
        {"http://host.example/a b.tar?x=y z", "http://host.example/a%20b.tar?x=y%20z"},
        {"https://host.example/a%20b%2Fc", "https://host.example/a%20b%2Fc"},
        {"http://host.example/\xC3\xBC", "http://host.example/%c3%bc"},
        {"http://[::1]:80/a", "http://[::1]:80/a"},
        {"", ""},
        {"host.example/a", ""},
        {"/a/b", ""},
        {"http://", ""},
        {"http://ho st/a", ""},
        {"http://host.example/a\r\nX-Injected: b", ""}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.text);
        const Url url(c.text);
        EXPECT_EQ(url.toString(), c.url);
        EXPECT_EQ(url.isValid(), *c.url != '\0');
    }
    EXPECT_FALSE(Url(std::string("http://host.example/\0evil", 25)).isValid());
}

TEST(Url, tellsItsParts)
{
    const Url url("HTTPS://user:word@host.example:44/a b?c");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "host.example");
    EXPECT_EQ(url.path(), "/a%20b");
}

} // namespace

} // namespace tavo
