# Shared by ./run, ./test and ./bench: install what is missing, then build.
# Sourced, not run.

VENDRIKA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  liblzo2-dev zlib1g-dev libxml2-utils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libfreetype-dev libpng-dev libgif-dev
  fonts-liberation fonts-dejavu-core
  liblua5.4-dev libsqlite3-dev libxapian-dev
  xvfb xdotool xclip x11-xkb-utils xkb-data imagemagick
)

vendrika_install() {
  local missing=() p
  for p in "${VENDRIKA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# vendrika_build DIR [cmake options...]
vendrika_build() {
  local dir=$1
  shift
  cmake -S "$VENDRIKA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
