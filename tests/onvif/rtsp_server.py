#!/usr/bin/python3
"""A real RTSP server for the puller's tests: GStreamer's RTSP server with a
live H.264 test picture and, unless --no-audio, an 8 kHz A-law tone; with
--sdp-parameter-sets the picture's parameter sets go only in the SDP.

Listens on one loopback address (127.0.0.1 unless --address says another). Prints "ready <port>" once it serves, then runs
until it is killed (or its parent's pipe on stdin closes).
"""
import argparse
import os
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

VIDEO = ("videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=15/1 "
         "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15 aud=false "
         "! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1")
# As most cameras (and FFmpeg's RTSP output) send it: the parameter sets
# only in the SDP's sprop-parameter-sets, never in the stream itself.
VIDEO_SDP_PARAMETER_SETS = (
    "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=15/1 "
    "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15 aud=false "
    "option-string=repeat-headers=0 "
    "! video/x-h264,profile=baseline,stream-format=avc,alignment=au "
    "! rtph264pay name=pay0 pt=96 config-interval=0")
AUDIO = ("audiotestsrc is-live=true ! audio/x-raw,rate=8000,channels=1 "
         "! alawenc ! rtppcmapay name=pay1 pt=8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--mount", default="/live/ch1/main/av_stream")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--no-audio", action="store_true")
    parser.add_argument("--sdp-parameter-sets", action="store_true",
                        help="the parameter sets only in the SDP")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service(str(args.port))

    factory = GstRtspServer.RTSPMediaFactory()
    video = VIDEO_SDP_PARAMETER_SETS if args.sdp_parameter_sets else VIDEO
    launch = video if args.no_audio else video + " " + AUDIO
    factory.set_launch("( " + launch + " )")
    factory.set_shared(True)

    if args.user:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "viewer")
        basic = GstRtspServer.RTSPAuth.make_basic(args.user, args.password)
        auth.add_basic(basic, token)
        server.set_auth(auth)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_role_from_structure(Gst.Structure.new_from_string(
            "viewer, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"))
        factory.set_permissions(permissions)

    server.get_mount_points().add_factory(args.mount, factory)
    if server.attach(None) == 0:
        print("attach failed", flush=True)
        return 1

    loop = GLib.MainLoop()

    # The test that started us may die without killing us: end with it.
    def watch_parent():
        sys.stdin.read()
        GLib.idle_add(loop.quit)

    threading.Thread(target=watch_parent, daemon=True).start()
    print("ready %d" % server.get_bound_port(), flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
