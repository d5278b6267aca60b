C:\Movies\luouèkı.avi
D:\x.vob
