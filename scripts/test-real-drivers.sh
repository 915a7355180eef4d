#!/usr/bin/env bash
# Real kernel serial drivers in the loop: a QEMU guest (TCG, one processor) boots Debian's own
# kernel with a busybox initramfs and runs kavrin-upgrade-cli through a 16550 port (8250 driver,
# ttyS1) and a USB adapter (ftdi_sio, ttyUSB0, serial number FT42KAV), each wired to a kavrin-sim on
# the host. The adapter is pulled out mid-upload and plugged in again through QEMU's monitor.
# scripts/real_drivers_lane.py drives the guest and checks what came back.
#
# Usage: scripts/test-real-drivers.sh [BUILD_DIR]   (default: build; needs the vm packages)
# The kernel package is downloaded and unpacked once, into BUILD_DIR/real-drivers.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cache=$build/real-drivers
cli=$build/kavrin-upgrade-cli
sim=$build/kavrin-sim
for program in "$cli" "$sim"; do
  [ -x "$program" ] || { echo "test-real-drivers: $program is not built" >&2; exit 1; }
done
for tool in qemu-system-x86_64 busybox cpio; do
  command -v "$tool" >/dev/null || { echo "test-real-drivers: $tool is missing (scripts/install-deps.sh vm)" >&2; exit 1; }
done
mkdir -p "$cache"

# Debian's kernel, the version the linux-image-amd64 package depends on: downloaded and unpacked
# once, never installed on the host.
package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1)
[ -n "$package" ] || { echo "test-real-drivers: no kernel package known to apt" >&2; exit 1; }
# Only the kernel and the six modules are kept.
kernel=$cache/$package
modules=(usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio)
if [ ! -f "$kernel/unpacked" ]; then
  rm -rf "$kernel" && mkdir -p "$kernel/modules"
  (cd "$kernel" && apt-get download "$package" >/dev/null 2>&1 && dpkg-deb -x ./*.deb root)
  cp "$kernel"/root/boot/vmlinuz-* "$kernel/vmlinuz"
  for module in "${modules[@]}"; do
    found=$(find "$kernel/root/lib/modules" -name "$module.ko" | head -n1)
    [ -n "$found" ] || { echo "test-real-drivers: module $module not in $package" >&2; exit 1; }
    cp "$found" "$kernel/modules/"
  done
  rm -rf "$kernel/root" "$kernel"/*.deb
  touch "$kernel/unpacked"
fi
vmlinuz=$kernel/vmlinuz

# The initramfs: busybox, the USB serial modules, the program with the libraries it loads. Made
# again only when the program or the guest's script is newer.
initrd=$cache/initrd.cpio.gz
init=scripts/real-drivers/init
if [ ! -f "$initrd" ] || [ "$cli" -nt "$initrd" ] || [ "$init" -nt "$initrd" ] || [ "$kernel/unpacked" -nt "$initrd" ]; then
  root=$cache/initramfs
  rm -rf "$root" && mkdir -p "$root"/{bin,modules,proc,sys,dev,tmp}
  cp "$(command -v busybox)" "$root/bin/busybox"
  cp "$init" "$root/init" && chmod 755 "$root/init"
  cp "$kernel"/modules/*.ko "$root/modules/"
  cp "$cli" "$root/bin/"
  for library in $(ldd "$cli" | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 >"$initrd.new")
  mv "$initrd.new" "$initrd"
  rm -rf "$root"
fi

exec python3 scripts/real_drivers_lane.py --kernel "$vmlinuz" --initrd "$initrd" --sim "$sim" \
  --image resources/framreset.hex --work "$cache/run"
