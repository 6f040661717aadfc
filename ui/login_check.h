// The remote-access login check handed to the server library.
#pragma once

// 0 when `password` equals the stored remote-access password, -1 otherwise.
int check_login_password(const char* password);
