/media/music/a.mp3

/media/video/b b.mpg
