// The one translation unit that compiles Asio and Beast; every other file sees
// only their declarations (BOOST_ASIO_SEPARATE_COMPILATION, BOOST_BEAST_SEPARATE_COMPILATION).
#include <boost/asio/impl/src.hpp>
// Windows builds carry no OpenSSL and no TLS stream.
#if !defined(_WIN32)
#include <boost/asio/ssl/impl/src.hpp>
#endif
#include <boost/beast/src.hpp>
