// The one translation unit that compiles Asio, Beast and Boost.URL; every other file sees
// only their declarations (BOOST_ASIO_SEPARATE_COMPILATION, BOOST_BEAST_SEPARATE_COMPILATION;
// Boost.URL is compiled from its sources here because Debian's Boost has no built library of it).
#include <boost/asio/impl/src.hpp>
// Windows builds carry no OpenSSL and no TLS stream.
#if !defined(_WIN32)
#include <boost/asio/ssl/impl/src.hpp>
#endif
#include <boost/beast/src.hpp>
#include <boost/url/src.hpp>
