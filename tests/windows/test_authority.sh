# Sourced by the Windows test runners: issue <name> <folder> makes, with openssl, an authority
# (EC P-256) <folder>/<name>-ca.pem and a server certificate it signed for 127.0.0.1 and localhost,
# <folder>/<name>-server.pem with its key <folder>/<name>-server.key.
issue() {
  local name=$1 work=$2
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=$name CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$work/$name-ca.key" -out "$work/$name-ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$work/$name-server.key" -out "$work/$name-server.csr" 2>/dev/null
  printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=serverAuth \
    subjectAltName=IP:127.0.0.1,DNS:localhost >"$work/$name-server.ext"
  openssl x509 -req -in "$work/$name-server.csr" -CA "$work/$name-ca.pem" -CAkey "$work/$name-ca.key" \
    -CAcreateserial -days 1 -sha256 -extfile "$work/$name-server.ext" -out "$work/$name-server.pem" 2>/dev/null
}

# A Linux path as Wine's Z: drive names it.
windows_path() { echo "Z:${1//\//\\}"; }
