#!/usr/bin/env bash
# Checks how make-cd.sh signs, verifies and puts a release into place, on a
# small product of its own, with real peers: openssl, osslsigncode, a
# SoftHSM2 token of its own, a timestamp server of its own on 127.0.0.1 and
# xorriso.
#   release/make-cd-signing-test.sh HOST_BUILD CD_BUILD
# - An encrypted key at a terminal (make cd on a pseudo-terminal): the pass
#   phrase asked once, never echoed, both programs signed with it; a wrong
#   one, or no terminal and no SIGN_PASS_FILE, refused before the build.
# - SIGN_PASS_FILE, for a key file and for a token's PIN: while the signing
#   tools run, no command line and no environment of any process holds the
#   secret, nor does the output, a log, the CD or the image; a file that
#   others can read is warned of.
# - A key in a token (SIGN_KEY=pkcs11:...): both programs verify against
#   the certificate; a missing module, an unknown token or object and a
#   wrong PIN are each named.
# - SIGN_TSA: both signatures carry a timestamp that verifies against the
#   server's certificate; a server that never answers is named within
#   SIGN_TSA_TIMEOUT.
# - The image checked as Windows reads it: a 120-character name refused at
#   the check with its line and the limit; a name the Joliet tree cannot
#   spell refused when the image is read back.
# - An OUT or ISO that cannot be exchanged where it stands (a mount point)
#   refused before the build.
# Each refusal leaves OUT, PRODUCT and the ISO's folder byte for byte as
# they were. Exits 77 (skipped) without the host build or a peer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/make-cd-test-lib.sh"
skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ -x "$host/release/pak/pak" ] || skip "$host/release/pak/pak is not built (make build)"
for tool in openssl osslsigncode xorriso softhsm2-util python3 findmnt; do
    command -v "$tool" > /dev/null || skip "$tool is not installed (scripts/install-deps.sh lists it)"
done
module=$(find /usr/lib -name libsofthsm2.so -path '*softhsm*' -print -quit)
[ -n "$module" ] || skip "SoftHSM2's module is not installed (Debian package softhsm2)"
t=$(mktemp -d "${TMPDIR:-/tmp}/kit-signing-test.XXXXXX")
servers=()
cleanup() {
    local pid
    for pid in "${servers[@]}"; do kill "$pid" 2> /dev/null || true; done
    chmod -R u+w "$t" 2> /dev/null
    rm -rf "$t"
}
trap cleanup EXIT
# The runs' own temporary files, which must not outlive them.
export TMPDIR=$t/tmp
mkdir "$TMPDIR"

# The certificate and its key, encrypted with a pass phrase no other
# process of this machine can hold; the token's PIN likewise.
phrase=$(openssl rand -hex 12)
pin=$(openssl rand -hex 6)
(umask 077 && printf '%s\n' "$phrase" > "$t/phrase" && printf '%s\n' "$pin" > "$t/pin")
openssl req -x509 -newkey rsa:2048 -keyout "$t/key.pem" -passout "file:$t/phrase" -out "$t/cert.pem" -days 2 \
    -subj "/CN=Quorvex test signer" -addext extendedKeyUsage=codeSigning 2> /dev/null
openssl pkey -in "$t/key.pem" -passin "file:$t/phrase" -out "$t/plain-key.pem"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$t/other-key.pem" -out "$t/other-cert.pem" -days 2 \
    -subj "/CN=Another signer" 2> /dev/null
# A certificate for web servers only: osslsigncode signs with it, Windows
# (and the verify step) refuse the signature.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$t/server-key.pem" -out "$t/server-cert.pem" -days 2 \
    -subj "/CN=A web server" -addext extendedKeyUsage=serverAuth 2> /dev/null

# The token: a SoftHSM2 store of the test's own, the key imported into it.
export SOFTHSM2_CONF=$t/softhsm2.conf
mkdir "$t/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$t/tokens" > "$SOFTHSM2_CONF"
softhsm2-util --init-token --free --label kit-release --pin "$pin" --so-pin "$(openssl rand -hex 6)" > /dev/null
softhsm2-util --import "$t/plain-key.pem" --token kit-release --label signer --id 01 --pin "$pin" > /dev/null
token_key="pkcs11:token=kit-release;object=signer;type=private"

# The timestamp server: openssl ts behind a small HTTP server, with a
# timestamping certificate of its own. Each server prints its port once
# it listens.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$t/tsa-key.pem" -out "$t/tsa.pem" -days 2 \
    -subj "/CN=Quorvex test TSA" -addext "extendedKeyUsage=critical,timeStamping" \
    -addext "keyUsage=critical,digitalSignature" 2> /dev/null
echo 01 > "$t/tsa-serial"
cat > "$t/tsa.cnf" << EOF
[ tsa ]
default_tsa = kit
[ kit ]
serial = $t/tsa-serial
signer_cert = $t/tsa.pem
certs = $t/tsa.pem
signer_key = $t/tsa-key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
cat > "$t/servers.py" << 'EOF'
import http.server, socket, subprocess, sys

class Stamper(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers['Content-Length']))
        reply = subprocess.run(['openssl', 'ts', '-reply', '-config', sys.argv[2], '-queryfile', '/dev/stdin',
                                '-out', '/dev/stdout'], input=query, capture_output=True)
        self.send_response(200 if reply.returncode == 0 else 500)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, *args):
        pass

if sys.argv[1] == 'tsa':
    server = http.server.HTTPServer(('127.0.0.1', 0), Stamper)
    print(server.server_address[1], flush=True)
    server.serve_forever()
# A server that takes every connection and never says a word.
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)
held = []
while True:
    held.append(listener.accept()[0])
EOF
start_server() {
    local fd
    exec {fd}< <(exec python3 "$t/servers.py" "$1" "$t/tsa.cnf")
    servers+=($!)
    read -r port <&"$fd"
}
start_server tsa
tsa=http://127.0.0.1:$port/
start_server silent
silent=http://127.0.0.1:$port/

# The signing tools as the release command finds them on PATH: each call
# first writes down the command line and environment of every process
# there is at that moment (its own and its parents' included), then runs
# the real tool.
mkdir "$t/bin"
for tool in openssl osslsigncode; do
    cat > "$t/bin/$tool" << EOF
#!/bin/bash
for f in /proc/[0-9]*/cmdline /proc/[0-9]*/environ; do
    tr '\\0' '\\n' 2> /dev/null < "\$f"
done >> "$t/seen"
exec $(command -v "$tool") "\$@"
EOF
    chmod +x "$t/bin/$tool"
done
export PATH=$t/bin:$PATH

# A make cd run on a pseudo-terminal that answers the first pass phrase
# prompt with the text of a file: its output (what the terminal showed),
# then its exit status.
cat > "$t/terminal.py" << 'EOF'
import os, pty, sys
answer = open(sys.argv[1], 'rb').read()
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
shown, sent = b'', False
while True:
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    shown += data
    if not sent and shown.rstrip().endswith(b':') and b'pass phrase of' in shown.splitlines()[-1]:
        os.write(fd, answer)
        sent = True
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(shown)
sys.exit(os.waitstatus_to_exitcode(status))
EOF

small "$t/product"
p=$t/product/files m=$t/product/manifest.txt l=$t/product/licence.txt
base=(PRODUCT="$p" MANIFEST="$m" LICENCE="$l")
make_cd "${base[@]}" OUT="$t/out/cd" ISO="$t/iso/cd.iso" > "$t/first.log" 2>&1 ||
    fail "the unsigned CD was not made: $(cat "$t/first.log")"
state() { for x in "$t/product" "$t/out" "$t/iso"; do snapshot "$x"; done; }

# Both programs of the CD signed by the test certificate, and with a TSA
# timestamped by the test server.
verified() {
    local what=$1 cd=$2 timestamped=$3 program
    for program in Setup.exe autorun.exe; do
        if ! osslsigncode verify -CAfile "$t/cert.pem" -TSA-CAfile "$t/tsa.pem" -in "$cd/$program" \
            > "$t/verify.log" 2>&1; then
            fail "$what: $program does not verify: $(tail -3 "$t/verify.log")"
            continue
        fi
        if [ "$timestamped" = yes ]; then
            grep -q "^Timestamp Server Signature verification: ok" "$t/verify.log" ||
                fail "$what: $program carries no verified timestamp"
            grep -q "Issuer: /CN=Quorvex test TSA" "$t/verify.log" || fail "$what: $program's timestamp is not the test server's"
        else
            grep -q "^Timestamp is not available" "$t/verify.log" || fail "$what: $program carries a timestamp"
        fi
    done
}
# What a run must not have let out: the secret anywhere a process, the
# output, a log, the CD or the image shows it; a temporary file left.
kept_secret() {
    local what=$1 secret=$2 where
    for where in "$t/seen" "$t/run.log" "$t/out" "$t/iso" "$TMPDIR"; do
        [ -e "$where" ] || continue
        ! grep -rqaF -- "$secret" "$where" || fail "$what: the secret is in $where"
    done
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$what: the run left $(ls -A "$TMPDIR")"
    [ -z "$(find "$t/out" "$t/iso" -mindepth 1 -maxdepth 1 -name '.*')" ] || fail "$what: the run left its work folder"
}

# Signed runs that make the CD: name | secret in the file, or none | its
# mode | what else | timestamped | a warning the run must give, or none.
signed=(
    "encrypted-key|$t/phrase|600|SIGN_KEY=$t/key.pem|no|none"
    "pass-file-others-read|$t/phrase|644|SIGN_KEY=$t/key.pem|no|can be read by others (mode 644): chmod 600 it"
    "plain-key|none|600|SIGN_KEY=$t/plain-key.pem|no|none"
    "token|$t/pin|600|SIGN_KEY=$token_key SIGN_PKCS11_MODULE=$module|no|none"
    "token-timestamped|$t/pin|640|SIGN_KEY=$token_key SIGN_PKCS11_MODULE=$module SIGN_TSA=$tsa SIGN_TSA_CA=$t/tsa.pem|yes|can be read by others (mode 640)"
    "key-timestamped|$t/phrase|600|SIGN_KEY=$t/key.pem SIGN_TSA=$tsa SIGN_TSA_CA=$t/tsa.pem|yes|none"
)
for row in "${signed[@]}"; do
    IFS='|' read -r name file mode extra timestamped warning <<< "$row"
    read -ra args <<< "$extra"
    secret=$pin
    [ "$file" != "$t/phrase" ] || secret=$phrase
    if [ "$file" != none ]; then
        chmod "$mode" "$file"
        args+=(SIGN_PASS_FILE="$file")
    fi
    rm -f "$t/seen"
    status=0
    make_cd "${base[@]}" OUT="$t/out/cd" ISO="$t/iso/cd.iso" SIGN_CERT="$t/cert.pem" "${args[@]}" \
        > "$t/run.log" 2>&1 || status=$?
    chmod 600 "$t/phrase" "$t/pin"
    if [ "$status" -ne 0 ]; then
        fail "$name: no CD: $(cat "$t/run.log")"
        continue
    fi
    grep -q "programs signed and verified" "$t/run.log" || fail "$name: no word of the signing: $(cat "$t/run.log")"
    verified "$name" "$t/out/cd" "$timestamped"
    [ -s "$t/seen" ] || fail "$name: the signing tools were not run from PATH"
    kept_secret "$name" "$secret"
    if [ "$warning" = none ]; then
        ! grep -q "warning" "$t/run.log" || fail "$name: a warning: $(cat "$t/run.log")"
    else
        grep -qF -- "$warning" "$t/run.log" || fail "$name: no warning '$warning': $(cat "$t/run.log")"
    fi
    cp "$t/out/cd/Setup.exe" "$t/$name-Setup.exe"
done
# Two signings with a timestamp differ only there: the same program
# without its signature.
for name in key-timestamped encrypted-key; do
    osslsigncode remove-signature -in "$t/$name-Setup.exe" -out "$t/$name-unsigned.exe" > /dev/null
done
cmp -s "$t/key-timestamped-unsigned.exe" "$t/encrypted-key-unsigned.exe" ||
    fail "the timestamped Setup.exe differs from the other beyond its signature"

# The encrypted key at a terminal, through make cd: one prompt, the pass
# phrase never shown, the CD signed with it.
terminal() {
    local answer=$1
    shift
    python3 "$t/terminal.py" "$answer" env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$repo" cd \
        HOST="$host" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-6}" "${base[@]}" OUT="$t/out/cd" ISO="$t/iso/cd.iso" \
        SIGN_CERT="$t/cert.pem" "$@"
}
rm -rf "$t/out/cd" "$t/iso/cd.iso" "$t/seen"
if terminal "$t/phrase" SIGN_KEY="$t/key.pem" > "$t/run.log" 2>&1; then
    prompts=$(grep -o "pass phrase of $t/key.pem:" "$t/run.log" | wc -l)
    [ "$prompts" -eq 1 ] || fail "terminal: $prompts prompts for the pass phrase: $(cat "$t/run.log")"
    verified terminal "$t/out/cd" no
    kept_secret terminal "$phrase"
else
    fail "terminal: no CD: $(cat "$t/run.log")"
fi

# Refused before the build: name | what | the message must say.
printf 'not the pass phrase\n' > "$t/wrong"
chmod 600 "$t/wrong"
refused=(
    "wrong-phrase-at-terminal|terminal|the pass phrase does not open SIGN_KEY $t/key.pem"
    "wrong-phrase-in-file|SIGN_KEY=$t/key.pem SIGN_PASS_FILE=$t/wrong|the pass phrase does not open SIGN_KEY"
    "no-terminal-no-file|SIGN_KEY=$t/key.pem|give it in SIGN_PASS_FILE, or run the command on a terminal"
    "key-of-another-cert|SIGN_KEY=$t/other-key.pem|SIGN_KEY $t/other-key.pem is not the key of SIGN_CERT"
    "cert-not-for-code-signing|SIGN_CERT=$t/server-cert.pem SIGN_KEY=$t/server-key.pem|the signature of Setup.exe does not verify against $t/server-cert.pem"
    "missing-module|SIGN_KEY=$token_key SIGN_PKCS11_MODULE=$t/gone.so SIGN_PASS_FILE=$t/pin|SIGN_PKCS11_MODULE $t/gone.so does not exist"
    "not-a-module|SIGN_KEY=$token_key SIGN_PKCS11_MODULE=$t/cert.pem SIGN_PASS_FILE=$t/pin|SIGN_PKCS11_MODULE $t/cert.pem cannot be loaded"
    "unknown-token|SIGN_KEY=pkcs11:token=elsewhere;object=signer SIGN_PKCS11_MODULE=$module SIGN_PASS_FILE=$t/pin|no token of SIGN_PKCS11_MODULE $module matches SIGN_KEY pkcs11:token=elsewhere"
    "unknown-object|SIGN_KEY=pkcs11:token=kit-release;object=nobody SIGN_PKCS11_MODULE=$module SIGN_PASS_FILE=$t/pin|the token holds no private key SIGN_KEY pkcs11:token=kit-release;object=nobody"
    "wrong-pin|SIGN_KEY=$token_key SIGN_PKCS11_MODULE=$module SIGN_PASS_FILE=$t/wrong|the token refused the PIN"
    "pin-in-the-uri|SIGN_KEY=$token_key;pin-value=$pin SIGN_PKCS11_MODULE=$module|holds the token's PIN (pin-value)"
    "silent-timestamp-server|SIGN_KEY=$t/plain-key.pem SIGN_TSA=$silent SIGN_TSA_TIMEOUT=2|the timestamp server $silent did not answer within 2 s"
    "long-name-in-image|ISO|:7: FILE Test\\$(printf 'n%.0s' $(seq 1 116)).txt: the name $(printf 'n%.0s' $(seq 1 116)).txt is 120 characters long: an image's Joliet names, which Windows reads, hold at most 103"
    "joliet-cannot-spell|ISO|the image's Joliet tree (the names Windows reads) is not the CD (report above): OUT and ISO as they were"
    "out-a-mount-point|MOUNT OUT|OUT $t/out/cd is a mount point"
    "iso-a-mount-point|MOUNT ISO|ISO $t/iso/cd.iso is a mount point"
)
make_cd "${base[@]}" OUT="$t/out/cd" ISO="$t/iso/cd.iso" > "$t/run.log" 2>&1 || fail "no CD: $(cat "$t/run.log")"
for row in "${refused[@]}"; do
    IFS='|' read -r name extra fragment <<< "$row"
    rm -f "$t/seen"
    args=()
    mounted=""
    case $extra in
    terminal) ;;
    ISO)
        # The case's own name, one more plain file on its own line.
        long=$(printf 'n%.0s' $(seq 1 116)).txt
        [ "$name" = long-name-in-image ] || long="smile $(printf '\xf0\x9f\x98\x80').txt"
        printf 'x' > "$p/Test/$long"
        printf '\r\nFILE=Test\\%s,0' "$long" >> "$m"
        ;;
    MOUNT*)
        # A mount namespace of the run's own holds the mount, which no
        # process outside it sees and which ends with it.
        if ! unshare -m true 2> /dev/null && ! unshare -rm true 2> /dev/null; then
            echo "SKIPPED: $name: no mount namespace for this user"
            continue
        fi
        mounted=${extra#MOUNT }
        ;;
    *) read -ra args <<< "$extra" && args=(SIGN_CERT="$t/cert.pem" "${args[@]}") ;;
    esac
    before=$(state)
    got=0
    if [ "$extra" = terminal ]; then
        terminal "$t/wrong" SIGN_KEY="$t/key.pem" > "$t/run.log" 2>&1 || got=$?
    elif [ -n "$mounted" ]; then
        target=$t/out/cd
        [ "$mounted" = OUT ] || target=$t/iso/cd.iso
        # The mount is of the place itself, holding what was there: a bind
        # mount of it onto itself.
        unshare_as=(unshare -m)
        unshare -m true 2> /dev/null || unshare_as=(unshare -rm)
        "${unshare_as[@]}" bash -c 'mount --bind "$1" "$1" && shift && "$@"' _ "$target" \
            "$here/make-cd.sh" HOST_BUILD="$host" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-6}" "${base[@]}" \
            OUT="$t/out/cd" ISO="$t/iso/cd.iso" > "$t/run.log" 2>&1 || got=$?
    else
        setsid -w "$here/make-cd.sh" HOST_BUILD="$host" CD_BUILD="$cd_build" JOBS="${KIT_JOBS:-6}" "${base[@]}" \
            OUT="$t/out/cd" ISO="$t/iso/cd.iso" "${args[@]}" > "$t/run.log" 2>&1 < /dev/null || got=$?
    fi
    # make ends with 2 when its command fails.
    want=1
    [ "$extra" != terminal ] || want=2
    [ "$got" -eq "$want" ] || fail "$name: exit status $got, expected $want: $(cat "$t/run.log")"
    grep -qF -- "$fragment" "$t/run.log" || fail "$name: the message does not say '$fragment': $(cat "$t/run.log")"
    after=$(state)
    [ "$before" = "$after" ] ||
        fail "$name: the refused run changed what was there: $(diff <(echo "$before") <(echo "$after") | head -5)"
    kept_secret "$name" "$pin"
    kept_secret "$name" "$phrase"
    if [ "$extra" = ISO ]; then
        rm "$p/Test/$long"
        small "$t/product"
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "make-cd signing: all checks passed"
