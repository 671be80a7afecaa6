@echo off
rem Exports the board's netmail: the Task Scheduler runs this every 15
rem minutes. Tarsier works in the board directory, reads no key from NUL
rem (so its pauses end at once) and writes its console as plain text into
rem TARSIER.OUT; TARSIER.LOG keeps the record of every run.
rem
rem PATH must reach msgform.exe for RTS mode ("tarsier.exe RTS").
set TARSIER=C:\Program Files\Tarsier
set PATH=%TARSIER%;%PATH%
cd /d C:\RBBS || exit /b 1
"%TARSIER%\tarsier.exe" < NUL >> TARSIER.OUT 2>&1
